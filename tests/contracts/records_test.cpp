// The knowledge-item records: conversion rules, exact JSON texts, the content
// hash and the request readers. Pure: no database.
#include <gtest/gtest.h>

#include "src/contracts/content_data.hpp"
#include "src/contracts/document_metadata.hpp"
#include "src/contracts/knowledge_item.hpp"
#include "src/contracts/knowledge_item_filters.hpp"
#include "src/contracts/knowledge_item_requests.hpp"

using namespace quillvane::contracts;
using host::Json;

namespace {

// Builds a stored row with fixed identity and timestamps. The hash is computed from the given
// content, so only content, metadata and kind vary between cases.
KnowledgeItemModel row(std::string content, std::optional<std::string> metadata, std::string kind) {
  KnowledgeItemModel m;
  m.id = "0190a4b2-0000-7000-8000-000000000001";
  m.user_id = "auth0|u1";
  m.title = "T";
  m.content = std::move(content);
  m.content_hash = content_hash(m.content);
  m.knowledge_item_type = std::move(kind);
  m.metadata = std::move(metadata);
  m.created_at = 100;
  m.updated_at = 200;
  m.embedding_status = "pending";
  return m;
}

// Returns the conversion error's message, or an empty string when conversion succeeds. Any other
// exception type escapes to the test.
std::string conversion_error(KnowledgeItemModel m) {
  try {
    to_knowledge_item(std::move(m));
  } catch (const ConversionError& e) {
    return e.what();
  }
  return "";
}

}  // namespace

// Checks run in a fixed order: content first, then metadata, then kind. The "wins" cases show that
// the first failure is reported even when later parts are also bad. An absent metadata column
// converts to the default document, while a metadata document containing JSON null, missing tags
// or non-string tags is refused.
TEST(KnowledgeItemRecords, ConversionRules) {
  struct Case {
    const char* name;
    std::string content;
    std::optional<std::string> metadata;
    std::string kind;
    std::string error;  // empty: converts
  } cases[] = {
      {"null metadata is the default document", R"({"content":"x"})", std::nullopt, "note", ""},
      {"empty content object", "{}", R"({"tags":[]})", "codeSnippet", ""},
      {"metadata without tags", "{}", R"({"description":"d"})", "note", "Failed to deserialize metadata"},
      {"metadata JSON null", "{}", "null", "note", "Failed to deserialize metadata"},
      {"tags not strings", "{}", R"({"tags":[1]})", "note", "Failed to deserialize metadata"},
      {"unknown kind", "{}", std::nullopt, "file", "Unknown knowledge item type: file"},
      {"kind differing only in case", "{}", std::nullopt, "CodeSnippet", "Unknown knowledge item type: CodeSnippet"},
      {"duplicate content key", R"({"content":"a","content":"b"})", std::nullopt, "note",
       "Failed to deserialize content data"},
      {"content not an object", R"("text")", std::nullopt, "note", "Failed to deserialize content data"},
      {"content value of wrong type", R"({"url":5})", std::nullopt, "link", "Failed to deserialize content data"},
      {"content error wins over metadata and kind", "{", "{", "file", "Failed to deserialize content data"},
      {"metadata error wins over kind", "{}", "{", "file", "Failed to deserialize metadata"},
      {"unknown content and metadata keys ignored", R"({"extra":1})", R"({"tags":["a"],"x":{}})", "runbook", ""},
  };
  // Each case's name is streamed into the failure message, so a mismatch identifies its rule.
  for (const auto& c : cases) {
    EXPECT_EQ(conversion_error(row(c.content, c.metadata, c.kind)), c.error) << c.name;
  }
}

// projectName and description come from the metadata document. isFavourite comes from the column:
// it is true here even though the metadata says isStarred false. fileName, thumbnail and favicon
// are read from the content but do not appear in the item's JSON, whose key order is fixed.
TEST(KnowledgeItemRecords, ConvertedFieldsComeFromTheirColumnsAndDocuments) {
  auto m = row(R"({"content":"c","language":"go","url":"u","format":"f","fileName":"n","sourceUrl":"s",)"
               R"("version":"v","thumbnail":"t","favicon":"i","specification":"p"})",
               R"({"description":"d","tags":["x","y"],"projectName":"P","isStarred":false})", "githubRepo");
  m.is_favourite = true;
  m.project_id = "proj";
  auto k = to_knowledge_item(std::move(m));
  EXPECT_EQ(to_json(k).dump(),
            R"({"id":"0190a4b2-0000-7000-8000-000000000001","userId":"auth0|u1","projectId":"proj",)"
            R"("projectName":"P","knowledgeItemType":"githubRepo","title":"T","description":"d","tags":["x","y"],)"
            R"("createdAt":100,"updatedAt":200,"isFavourite":true,"content":"c","language":"go","url":"u",)"
            R"("format":"f","sourceUrl":"s","version":"v","specification":"p"})");

  // Null metadata: description and project name null, tags empty.
  auto plain = to_knowledge_item(row("{}", std::nullopt, "note"));
  // Content "{}" leaves every content-derived field null.
  EXPECT_EQ(to_json(plain).dump(),
            R"({"id":"0190a4b2-0000-7000-8000-000000000001","userId":"auth0|u1","projectId":null,)"
            R"("projectName":null,"knowledgeItemType":"note","title":"T","description":null,"tags":[],)"
            R"("createdAt":100,"updatedAt":200,"isFavourite":false,"content":null,"language":null,"url":null,)"
            R"("format":null,"sourceUrl":null,"version":null,"specification":null})");
}

// Conversion throws at the first failing row. The second row's kind error is reported, and the
// third row's broken content is never reached.
TEST(KnowledgeItemRecords, ListStopsAtTheFirstBadRow) {
  std::vector<KnowledgeItemModel> rows{row("{}", std::nullopt, "note"), row("{}", std::nullopt, "file"),
                                       row("{", std::nullopt, "note")};
  try {
    to_knowledge_items(std::move(rows));
    FAIL();
  } catch (const ConversionError& e) {
    EXPECT_STREQ(e.what(), "Unknown knowledge item type: file");
  }
  EXPECT_EQ(to_json(std::vector<KnowledgeItem>{}).dump(), "[]");
}

TEST(KnowledgeItemRecords, ContentAndMetadataTexts) {
  ContentData c;
  // All ten content keys are written in a fixed order, with absent values written as null.
  EXPECT_EQ(to_json_text(c),
            R"({"content":null,"language":null,"url":null,"format":null,"fileName":null,"sourceUrl":null,)"
            R"("version":null,"thumbnail":null,"favicon":null,"specification":null})");
  c.content = "line\n\"quoted\" é";
  // An empty string stays distinct from absent: it is written as "" and reads back as an empty,
  // present value.
  c.specification = "";
  EXPECT_EQ(to_json_text(c),
            "{\"content\":\"line\\n\\\"quoted\\\" \xc3\xa9\",\"language\":null,\"url\":null,\"format\":null,"
            "\"fileName\":null,\"sourceUrl\":null,\"version\":null,\"thumbnail\":null,\"favicon\":null,"
            "\"specification\":\"\"}");
  // Round trip through the strict reader.
  auto back = parse_content_data(to_json_text(c));
  EXPECT_EQ(back.content, c.content);
  EXPECT_EQ(back.specification, std::optional<std::string>(""));

  // DocumentMetadata is aggregate-initialised in the order description, tags, projectName,
  // isStarred.
  EXPECT_EQ(to_json_text(DocumentMetadata{std::nullopt, {"a", "b"}, std::nullopt, false}),
            R"({"description":null,"tags":["a","b"],"projectName":null,"isStarred":false})");
  EXPECT_EQ(to_json_text(DocumentMetadata{"d", {}, "p", std::nullopt}),
            R"({"description":"d","tags":[],"projectName":"p","isStarred":null})");

  // Text that is not UTF-8 cannot be written.
  ContentData bad;
  bad.content = std::string("\xff\xfe");
  // Writing refuses invalid UTF-8 with host::JsonError rather than substituting characters.
  EXPECT_THROW(to_json_text(bad), host::JsonError);
}

TEST(KnowledgeItemRecords, ContentHash) {
  // FIPS 180-2 vector: SHA-256("abc") begins ba7816bf...
  EXPECT_EQ(content_hash("abc"), "ba7816bf8f01cfea414140de5dae2223");
  const std::string empty = to_json_text(ContentData{});
  EXPECT_EQ(content_hash(empty), "a4b70cffe1f7b234b1c672b6c599d08b");
  // Same keys in another order: another text, another hash.
  EXPECT_NE(content_hash(R"({"url":null,"content":null})"), content_hash(R"({"content":null,"url":null})"));
  auto h = content_hash("x");
  EXPECT_EQ(h.size(), 32u);
  EXPECT_EQ(h.find_first_not_of("0123456789abcdef"), std::string::npos);
}

// Unknown keys are ignored, a null projectId reads as absent, and a top-level url lands in the
// request's content data.
TEST(KnowledgeItemRecords, CreateRequestReader) {
  auto r = read_create_knowledge_item_request(Json::parse(
      R"({"userId":"u","knowledgeItemType":"githubRepo","title":"t","tags":[],"projectId":null,"url":"x","extra":1})"));
  EXPECT_EQ(r.knowledge_item_type, KnowledgeItemType::GithubRepo);
  EXPECT_FALSE(r.project_id);
  EXPECT_EQ(r.content_data.url, std::optional<std::string>("x"));

  // Each case removes or breaks one field, fixing both the field-level message wording and the
  // order of allowed kind names.
  struct Case {
    const char* json;
    const char* error;
  } cases[] = {
      {R"({"knowledgeItemType":"note","title":"t","tags":[]})", "missing field `userId`"},
      {R"({"userId":"u","title":"t","tags":[]})", "missing field `knowledgeItemType`"},
      {R"({"userId":"u","knowledgeItemType":"note","tags":[]})", "missing field `title`"},
      {R"({"userId":"u","knowledgeItemType":"note","title":"t"})", "missing field `tags`"},
      {R"({"userId":"u","knowledgeItemType":"file","title":"t","tags":[]})",
       "unknown variant `file`, expected one of `codeSnippet`, `documentation`, `link`, `design`, `openapi`, "
       "`note`, `githubRepo`, `runbook`"},
      {R"({"userId":"u","knowledgeItemType":"note","title":5,"tags":[]})",
       "invalid type: integer `5`, expected a string for key `title`"},
      {R"({"userId":"u","knowledgeItemType":"note","title":"t","tags":[1]})",
       "invalid type: integer `1`, expected a string for key `tags`"},
      {R"({"userId":"u","knowledgeItemType":null,"title":"t","tags":[]})",
       "invalid type: null, expected a string for key `knowledgeItemType`"},
      {R"([1,2])", "invalid type: sequence, expected struct CreateKnowledgeItemRequest"},
  };
  // ADD_FAILURE records a reader that accepted bad input, then carries on to the next case.
  for (const auto& c : cases) {
    try {
      read_create_knowledge_item_request(Json::parse(c.json));
      ADD_FAILURE() << "read: " << c.json;
    } catch (const host::JsonError& e) {
      EXPECT_STREQ(e.what(), c.error) << c.json;
    }
  }
}

TEST(KnowledgeItemRecords, UpdateRequestAndFilters) {
  // A null tags value reads as absent. A request lacking its id is refused.
  auto u = read_update_knowledge_item_request(Json::parse(R"({"userId":"u","id":"i","tags":null,"isStarred":true})"));
  EXPECT_FALSE(u.tags);
  EXPECT_EQ(u.is_starred, std::optional<bool>(true));
  EXPECT_THROW(read_update_knowledge_item_request(Json::parse(R"({"userId":"u"})")), host::JsonError);

  // Only camelCase keys count: a snake_case filter object is no filter at all.
  auto none = read_knowledge_item_filters(Json::parse(R"({"sort_order":"oldest","is_favourite":true})"));
  EXPECT_EQ(debug_text(none),
            "KnowledgeItemFilters { knowledge_item_type: None, is_favourite: None, project_id: None, sort_order: "
            "None, filter_type: None, tags: None }");
  auto some = read_knowledge_item_filters(
      Json::parse(R"({"knowledgeItemType":"note","isFavourite":false,"projectId":"","sortOrder":"oldest",)"
                  R"("filterType":"all","tags":["a","b\"c"]})"));
  // An empty projectId is kept as Some("") rather than treated as none. Quotes inside tags are
  // backslash-escaped in the debug text.
  EXPECT_EQ(debug_text(some),
            "KnowledgeItemFilters { knowledge_item_type: Some(\"note\"), is_favourite: Some(false), project_id: "
            "Some(\"\"), sort_order: Some(\"oldest\"), filter_type: Some(\"all\"), tags: Some([\"a\", \"b\\\"c\"]) }");
  // A value of the wrong type for a known camelCase key throws rather than being dropped.
  EXPECT_THROW(read_knowledge_item_filters(Json::parse(R"({"isFavourite":"yes"})")), host::JsonError);
}

TEST(KnowledgeItemRecords, ModelDebugText) {
  auto m = row("{}", std::nullopt, "note");
  m.content_format = "md";
  // The debug text lists every column in declaration order, with strings quoted and absent
  // optionals shown as None.
  EXPECT_EQ(debug_text(m),
            "KnowledgeItemModel { id: \"0190a4b2-0000-7000-8000-000000000001\", user_id: \"auth0|u1\", title: \"T\", "
            "content: \"{}\", content_hash: \"" +
                m.content_hash +
                "\", knowledge_item_type: \"note\", content_format: Some(\"md\"), source: None, source_type: None, "
                "metadata: None, is_favourite: false, created_at: 100, updated_at: 200, embedding_status: "
                "\"pending\", file_id: None, project_id: None }");
  // The second argument selects the multi-line form. Each field sits on its own line, indented
  // four spaces, with a trailing comma. Nested values such as Some("md") open onto further lines
  // indented four more spaces.
  auto multi = debug_text(m, true);
  EXPECT_EQ(multi.rfind("KnowledgeItemModel {\n    id: \"", 0), 0u);
  EXPECT_NE(multi.find("\n    content_format: Some(\n        \"md\",\n    ),"), std::string::npos);
  EXPECT_NE(multi.find("\n    project_id: None,\n}"), std::string::npos);
}
