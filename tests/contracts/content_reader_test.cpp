// The content column's quick reader against the general strict reader: for
// every text, both give the same record or both refuse it. The texts are the
// awkward ones (escapes, control characters, invalid UTF-8, repeated or
// unknown keys, nulls, large contents) and random damage to a written text.
#include <gtest/gtest.h>

#include <random>

#include "src/contracts/content_data.hpp"

using namespace quillvane::contracts;

namespace {

// "refused", or every field as <key>=<value>|none.
std::string outcome(ContentData (*read)(std::string_view), std::string_view text) {
  ContentData c;
  try {
    c = read(text);
  } catch (const host::JsonError&) {
    return "refused";
  }
  std::string out;
  for (const auto& f : kContentFields) {
    out += f.key;
    out += (c.*f.member) ? "=" + *(c.*f.member) : std::string("|none");
    out += '\n';
  }
  return out;
}

void expect_same(std::string_view text) {
  EXPECT_EQ(outcome(parse_content_data, text), outcome(parse_content_data_strictly, text))
      << "text: " << text.substr(0, 200);
}

std::string written(ContentData c) { return to_json_text(c); }

TEST(ContentReader, ReadsWhatTheStrictReaderReads) {
  ContentData tricky;
  tricky.content = std::string("quote \" backslash \\ slash / tab\t line\n cr\r ff\f bs\b ") + '\x01' + '\x1f' +
                   std::string(1, '\0') + " del \x7f é 漢 😀 end";
  tricky.language = "";
  tricky.url = "https://example.com/?q=\"x\"";
  tricky.specification = "\\u0041 is not an escape here";
  ContentData big;
  big.content = std::string(300 * 1024, 'x') + "\n\"" + std::string(1024, '\\');
  big.file_name = "a.txt";

  const std::vector<std::string> texts = {
      written(ContentData{}),
      written(tricky),
      written(big),
      "{}",
      R"({"content":"a","language":null})",
      R"({"content":"a","content":"b"})",                 // repeated key
      R"({"content":null,"content":"b"})",                // repeated key, first null
      R"({"content":"a","extra":{"deep":[1,2,{"x":null}]}})",  // unknown key, any value
      R"({"content":"a","extra":"b","extra":"c"})",      // repeated unknown key
      R"({"content":"\u0041\u00e9\ud83d\ude00"})",        // escaped code points
      R"({"content":"\ud83d"})",                          // lone surrogate
      R"({"content":"\x"})",                              // bad escape
      R"({"content":"a\/b"})",
      R"({ "content" : "a" })",                           // blanks between tokens
      "{\"content\":\"a\"}\n",                            // trailing blank
      R"({"content":"a"}x)",                              // trailing text
      R"({"content":"a",})",
      R"({"content":1})",                                 // not a text
      R"({"content":true})",
      R"({"content":["a"]})",
      R"({"content":nul})",
      R"({"content":nullx})",
      R"({"content":"unterminated)",
      R"({"content":"a")",
      R"({"cont\u0065nt":"a"})",                          // escaped key
      R"([])",
      R"("text")",
      "",
      "{\"content\":\"raw \x01 control\"}",
      "{\"content\":\"raw \n line\"}",
      "{\"content\":\"bad \xff byte\"}",
      "{\"content\":\"overlong \xc0\xaf\"}",
      "{\"content\":\"surrogate \xed\xa0\x80\"}",
      "{\"content\":\"past max \xf4\x90\x80\x80\"}",
      "{\"content\":\"cut \xe6\xbc\"}",
      "{\"content\":\"a\",\"\xff\":\"b\"}",               // invalid UTF-8 in a key
  };
  for (const auto& t : texts) expect_same(t);
}

// Random damage to a written text: bytes replaced, inserted and removed.
TEST(ContentReader, AgreesOnDamagedTexts) {
  ContentData c;
  c.content = "line one\nline \"two\"\t\\ é";
  c.language = "typescript";
  c.url = "https://example.com/a";
  const std::string base = to_json_text(c);
  const std::string alphabet = "\"\\{}[],:nul/bfnrtu0aA \n\x01\x7f\xc3\xa9\xff\xed\xf4";
  std::mt19937 rng(16);
  for (int i = 0; i < 5000; ++i) {
    std::string t = base;
    for (int k = 0, n = 1 + static_cast<int>(rng() % 3); k < n; ++k) {
      std::size_t at = rng() % (t.size() + 1);
      char b = alphabet[rng() % alphabet.size()];
      switch (rng() % 3) {
        case 0: if (at < t.size()) t[at] = b; break;
        case 1: t.insert(t.begin() + static_cast<std::ptrdiff_t>(at), b); break;
        default: if (at < t.size()) t.erase(at, 1); break;
      }
    }
    expect_same(t);
    if (HasFailure()) return;
  }
}

}  // namespace
