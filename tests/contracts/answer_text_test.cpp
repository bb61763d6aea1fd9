// The listing's answer written straight as text against the same items
// dumped through the JSON library, as the page received them before: byte
// for byte equal, whatever the texts hold.
#include <gtest/gtest.h>

#include <limits>

#include "src/contracts/knowledge_item.hpp"

using namespace quillvane::contracts;
using host::Json;

namespace {

// Serialises through the JSON library in compact form, with no indentation and non-ASCII text left
// as UTF-8. The replace handler substitutes invalid UTF-8 instead of throwing, so the direct
// writer must reproduce that substitution byte for byte.
std::string through_library(const std::vector<KnowledgeItem>& items) {
  return to_json(items).dump(-1, ' ', false, Json::error_handler_t::replace);
}

TEST(AnswerText, EqualsTheLibrarysDumpForAwkwardTexts) {
  std::string every_control;
  // Every control byte from 0x00 to 0x1f, each of which a JSON string must escape.
  for (int c = 0; c < 0x20; ++c) every_control += static_cast<char>(c);
  const std::vector<std::string> texts = {
      "",
      "plain",
      "quote \" backslash \\ slash / ",
      every_control + "\x7f",
      "é 漢字 😀 \u2028 \u2029 \ufeff",
      "bad \xff byte",
      "overlong \xc0\xaf and surrogate \xed\xa0\x80",
      "cut at the end \xe6\xbc",
      "\xf4\x90\x80\x80 past the last code point",
      "lone continuation \x80\x80 then ok é",
      std::string(200 * 1024, 'x') + "\n\"\\" + std::string(3, '\0'),
  };

  std::vector<KnowledgeItem> items;
  KnowledgeItem bare;  // every optional absent, no tags
  bare.id = "0190a4b2-0000-7000-8000-000000000000";
  bare.user_id = "auth0|u";
  items.push_back(bare);
  // Each field reads the text list at a different offset modulo its 11 entries, so every text
  // lands in every string field across the items. For i = 0, user_id gets "plain", project_name
  // gets the quote text and description gets the control characters.
  for (std::size_t i = 0; i < texts.size(); ++i) {
    KnowledgeItem k;
    k.id = "0190a4b2-0000-7000-8000-00000000000" + std::to_string(i % 10);
    k.user_id = texts[(i + 1) % texts.size()];
    k.project_id = texts[i];
    k.project_name = texts[(i + 2) % texts.size()];
    // Cycling i % 8 walks through all eight item kinds.
    k.knowledge_item_type = static_cast<KnowledgeItemType>(i % 8);
    k.title = texts[i];
    k.description = texts[(i + 3) % texts.size()];
    k.tags = {texts[i], "shared", texts[(i + 4) % texts.size()]};
    // Negative and near-maximum 64-bit timestamps test number writing at the extremes.
    k.created_at = i % 2 ? -1 : 1734220800;
    k.updated_at = std::numeric_limits<std::int64_t>::max() - static_cast<std::int64_t>(i);
    k.is_favourite = i % 2;
    k.content = texts[i];
    // Language is absent for every third item (i % 3 == 0), so present-but-unusual and absent
    // optionals are both covered.
    k.language = i % 3 ? std::optional<std::string>(texts[(i + 5) % texts.size()]) : std::nullopt;
    k.url = texts[(i + 6) % texts.size()];
    k.format = std::nullopt;
    k.source_url = texts[(i + 7) % texts.size()];
    k.version = i % 2 ? std::optional<std::string>("1.0.0") : std::nullopt;
    k.specification = texts[(i + 8) % texts.size()];
    items.push_back(k);
  }

  // An empty list writes as "[]".
  EXPECT_EQ(to_json_text({}), "[]");
  EXPECT_EQ(to_json_text({bare}), through_library({bare}));
  // Each item is compared alone first, so a mismatch points to one item before the whole list is
  // compared.
  for (const auto& k : items) EXPECT_EQ(to_json_text({k}), through_library({k})) << "title: " << k.title.substr(0, 80);
  EXPECT_EQ(to_json_text(items), through_library(items));
}

}  // namespace
