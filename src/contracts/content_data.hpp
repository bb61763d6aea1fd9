// The JSON document kept in an item's content column, and its hash.
#pragma once
#include <optional>
#include <string>
#include <string_view>

#include "host/json.hpp"
#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

struct ContentData {
  std::optional<std::string> content;
  std::optional<std::string> language;
  std::optional<std::string> url;
  std::optional<std::string> format;
  std::optional<std::string> file_name;
  std::optional<std::string> source_url;
  std::optional<std::string> version;
  std::optional<std::string> thumbnail;
  std::optional<std::string> favicon;
  std::optional<std::string> specification;
};

// All ten keys in their fixed order, absent values as null.
host::Json to_json(const ContentData& content);
// Compact JSON text as stored in the column; throws host::JsonError when a
// value cannot be written (text that is not UTF-8).
std::string to_json_text(const ContentData& content);

// Every key optional, unknown keys ignored; throws host::JsonError.
ContentData content_data_from_json(const host::Json& v);
// Strict: a key given twice is an error, as is trailing text.
ContentData parse_content_data(std::string_view text);
// The same through the general JSON reader only; parse_content_data reads
// the compact form this program writes without it, with the same outcome.
ContentData parse_content_data_strictly(std::string_view text);

// The ten keys with their members, in the fixed order of the JSON text.
struct ContentField {
  const char* key;
  std::optional<std::string> ContentData::*member;
};
extern const ContentField kContentFields[10];

// Reads the ten content keys of `v` in their fixed order; every key optional
// (absent and null read as none). Throws host::JsonError naming the key.
void read_content_fields(const host::Json& v, ContentData& into);

// Each value present in `changes` replaces the one in `into`.
void apply_present(ContentData& into, ContentData&& changes);

// First 32 characters of the lower-case hex SHA-256 of the content text: the
// text exactly as stored, so any change of bytes (key order too) changes it.
std::string content_hash(std::string_view content_text);

}  // namespace quillvane::contracts
