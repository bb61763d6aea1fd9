#include "src/contracts/content_data.hpp"

#include "host/crypto.hpp"
#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using fields::nullable;
using host::Json;

const ContentField kContentFields[10] = {
    {"content", &ContentData::content},       {"language", &ContentData::language},
    {"url", &ContentData::url},               {"format", &ContentData::format},
    {"fileName", &ContentData::file_name},    {"sourceUrl", &ContentData::source_url},
    {"version", &ContentData::version},       {"thumbnail", &ContentData::thumbnail},
    {"favicon", &ContentData::favicon},       {"specification", &ContentData::specification},
};

Json to_json(const ContentData& c) {
  Json j = Json::object();
  for (const auto& f : kContentFields) j[f.key] = nullable(c.*f.member);
  return j;
}

void read_content_fields(const Json& v, ContentData& into) {
  for (const auto& f : kContentFields) into.*f.member = fields::opt_string(v, f.key);
}

void apply_present(ContentData& into, ContentData&& changes) {
  for (const auto& f : kContentFields)
    if (changes.*f.member) into.*f.member = std::move(changes.*f.member);
}

std::string to_json_text(const ContentData& c) {
  try {
    return to_json(c).dump();
  } catch (const Json::exception& e) {
    throw host::JsonError(e.what());
  }
}

ContentData content_data_from_json(const Json& v) {
  fields::expect_object(v, "ContentData");
  ContentData c;
  read_content_fields(v, c);
  return c;
}

ContentData parse_content_data(std::string_view text) { return content_data_from_json(host::parse_strict(text)); }

std::string content_hash(std::string_view content_text) {
  return host::crypto::sha256_hex(content_text).substr(0, 32);
}

}  // namespace quillvane::contracts
