#include "src/contracts/content_data.hpp"

#include "host/crypto.hpp"
#include "src/contracts/knowledge_item_fields.hpp"

namespace quillvane::contracts {

using fields::nullable;
using fields::opt_string;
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
  c.content = opt_string(v, "content");
  c.language = opt_string(v, "language");
  c.url = opt_string(v, "url");
  c.format = opt_string(v, "format");
  c.file_name = opt_string(v, "fileName");
  c.source_url = opt_string(v, "sourceUrl");
  c.version = opt_string(v, "version");
  c.thumbnail = opt_string(v, "thumbnail");
  c.favicon = opt_string(v, "favicon");
  c.specification = opt_string(v, "specification");
  return c;
}

ContentData parse_content_data(std::string_view text) { return content_data_from_json(host::parse_strict(text)); }

std::string content_hash(std::string_view content_text) {
  return host::crypto::sha256_hex(content_text).substr(0, 32);
}

}  // namespace quillvane::contracts
