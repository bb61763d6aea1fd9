#include "src/contracts/content_data.hpp"

#include <cstring>

#include "host/crypto.hpp"
#include "host/utf8.hpp"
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

namespace {

// Reads the content column in the one form this program writes it (compact,
// the ten keys with a text or null each, no escaped code points) straight into the
// record, without building a JSON tree: an item's content can be large and
// every listing reads twenty of them. Anything else, including every input
// the strict reader refuses, gives nullopt, and the caller takes the strict
// reader, so what is accepted here reads exactly as it would there.
class CompactContentReader {
 public:
  explicit CompactContentReader(std::string_view text) : t_(text) {}

  std::optional<ContentData> read() {
    ContentData c;
    bool seen[std::size(kContentFields)] = {};
    if (!eat('{')) return std::nullopt;
    if (eat('}')) return at_end() ? std::optional<ContentData>(std::move(c)) : std::nullopt;
    for (;;) {
      auto key = plain_key();
      if (!key || !eat(':')) return std::nullopt;
      std::size_t f = 0;
      while (f < std::size(kContentFields) && *key != kContentFields[f].key) ++f;
      // An unknown key (its value may be anything) or a repeated one: the
      // strict reader decides.
      if (f == std::size(kContentFields) || seen[f]) return std::nullopt;
      seen[f] = true;
      if (t_.substr(i_, 4) == "null") {
        i_ += 4;
      } else {
        auto value = string();
        if (!value) return std::nullopt;
        c.*kContentFields[f].member = std::move(*value);
      }
      if (eat(',')) continue;
      if (eat('}') && at_end()) return c;
      return std::nullopt;
    }
  }

 private:
  std::string_view t_;
  std::size_t i_ = 0;

  bool eat(char c) {
    if (i_ < t_.size() && t_[i_] == c) return ++i_, true;
    return false;
  }
  bool at_end() const { return i_ == t_.size(); }

  // A key of printable ASCII without escapes (all ten are).
  std::optional<std::string_view> plain_key() {
    if (!eat('"')) return std::nullopt;
    std::size_t start = i_;
    while (i_ < t_.size() && t_[i_] != '"') {
      auto b = static_cast<unsigned char>(t_[i_]);
      if (b < 0x20 || b >= 0x80 || b == '\\') return std::nullopt;
      ++i_;
    }
    if (i_ == t_.size()) return std::nullopt;
    return t_.substr(start, i_++ - start);
  }

  // A string value; its UTF-8 is checked as the strict reader checks it.
  std::optional<std::string> string() {
    if (!eat('"')) return std::nullopt;
    std::string out;
    for (;;) {
      std::size_t run = i_;
      while (run < t_.size()) {
        auto b = static_cast<unsigned char>(t_[run]);
        if (b == '"' || b == '\\' || b < 0x20) break;
        if (b < 0x80) {
          ++run;
        } else {
          std::size_t len = host::utf8_sequence_length(t_, run);
          if (len == 0) return std::nullopt;
          run += len;
        }
      }
      out.append(t_.data() + i_, run - i_);
      i_ = run;
      if (i_ >= t_.size()) return std::nullopt;
      char c = t_[i_++];
      if (c == '"') return out;
      if (c != '\\' || i_ >= t_.size()) return std::nullopt;  // a raw control character
      switch (t_[i_++]) {
        case '"': out += '"'; break;
        case '\\': out += '\\'; break;
        case '/': out += '/'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'n': out += '\n'; break;
        case 'r': out += '\r'; break;
        case 't': out += '\t'; break;
        default: return std::nullopt;  // escaped code points (surrogate pairs and all), bad escapes
      }
    }
  }
};

}  // namespace

ContentData parse_content_data(std::string_view text) {
  if (auto fast = CompactContentReader(text).read()) return std::move(*fast);
  return parse_content_data_strictly(text);
}

ContentData parse_content_data_strictly(std::string_view text) {
  return content_data_from_json(host::parse_strict(text));
}

std::string content_hash(std::string_view content_text) {
  return host::crypto::sha256_hex(content_text).substr(0, 32);
}

}  // namespace quillvane::contracts
