#include "src/contracts/content_data.hpp"

#include "host/crypto.hpp"
#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using fields::nullable;
using host::Json;

Json to_json(const ContentData& c) {
  Json j = Json::object();
  j["content"] = nullable(c.content);
  j["language"] = nullable(c.language);
  j["url"] = nullable(c.url);
  j["format"] = nullable(c.format);
  j["fileName"] = nullable(c.file_name);
  j["sourceUrl"] = nullable(c.source_url);
  j["version"] = nullable(c.version);
  j["thumbnail"] = nullable(c.thumbnail);
  j["favicon"] = nullable(c.favicon);
  j["specification"] = nullable(c.specification);
  return j;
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
