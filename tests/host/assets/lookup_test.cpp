// The asset scheme's lookup and its fallbacks, unpacking and media types,
// against a small table packed from tests/assets/fixture by the generator.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "host/asset_table.hpp"
#include "host/crypto.hpp"
#include "host/log.hpp"
#include "support/temp_dir.hpp"

namespace qvtest {
// The table packed from the fixture directory; every test here except the empty-table one reads
// it.
const host::AssetTable& fixture_assets();
}

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// The fixture directory, given at build time by QV_ASSET_FIXTURE_DIR; the packed table must match
// its files byte for byte.
const fs::path kFixture = QV_ASSET_FIXTURE_DIR;

// Reads the whole file as bytes; binary mode keeps line endings as they are.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Same format as the hash sources the table stores: 'sha256-' plus the base64 SHA-256 digest, in
// single quotes, 53 characters in all.
std::string script_hash(std::string_view bytes) {
  auto digest = host::crypto::sha256(bytes);
  return "'sha256-" + host::crypto::base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
         "'";
}

// One lookup case: the requested path, the key of the entry that must answer it, and the name
// gtest gives the case.
struct LookupCase {
  const char* request;
  const char* key;  // the entry that answers
  const char* name;
};

// gtest prints a parameter with this in failure output, as the request followed by the expected
// key.
void PrintTo(const LookupCase& c, std::ostream* os) { *os << '"' << c.request << "\" -> " << c.key; }

class AssetLookup : public ::testing::TestWithParam<LookupCase> {};

TEST_P(AssetLookup, AnswersTheExpectedEntry) {
  const auto& c = GetParam();
  const host::AssetEntry* e = host::resolve_asset(qvtest::fixture_assets(), c.request);
  ASSERT_NE(e, nullptr) << c.request;
  EXPECT_EQ(e->key, c.key) << "request " << c.request;
}

// The cases trace the fallbacks in order. First comes an exact key, or the request with its
// trailing slash dropped or a single leading slash put in front. Then the key plus ".html", then
// the key plus "/index.html", and last the page itself. For example, "/guide" misses exactly and
// as "/guide.html", then answers as "/guide/index.html". "/items/code-snippet" misses all three
// and gets "/index.html".
INSTANTIATE_TEST_SUITE_P(
    Fallbacks, AssetLookup,
    ::testing::Values(LookupCase{"/", "/index.html", "Root"},
                      LookupCase{"", "/index.html", "EmptyPath"},
                      LookupCase{"/index.html", "/index.html", "ThePage"},
                      LookupCase{"index.html", "/index.html", "TheWindowUrl"},
                      LookupCase{"/assets/style.css", "/assets/style.css", "StyleSheet"},
                      LookupCase{"/assets/style.css/", "/assets/style.css", "TrailingSlash"},
                      LookupCase{"assets/style.css", "/assets/style.css", "LeadingSlashAdded"},
                      LookupCase{"//assets/style.css", "/assets/style.css", "OneLeadingSlashOnly"},
                      LookupCase{"/items/code-snippet", "/index.html", "ClientSideRoute"},
                      LookupCase{"/Index.html", "/index.html", "CaseMattersLastFallback"},
                      LookupCase{"/docs", "/docs.html", "HtmlAppended"},
                      LookupCase{"/guide", "/guide/index.html", "IndexAppended"},
                      LookupCase{"/guide/", "/guide/index.html", "FolderWithSlash"},
                      LookupCase{"/assets/icon.png", "/assets/icon.png", "BinaryFile"}),
    [](const ::testing::TestParamInfo<LookupCase>& info) { return std::string(info.param.name); });

// find does no fallback: the key must match byte for byte. "/" sorts before every key here and
// "/zzz" after every one, so the search is tried past both ends of the table.
TEST(AssetTableFind, IsExactAndCaseSensitive) {
  const auto& t = qvtest::fixture_assets();
  ASSERT_NE(t.find("/index.html"), nullptr);
  EXPECT_EQ(t.find("/Index.html"), nullptr);
  EXPECT_EQ(t.find("index.html"), nullptr);
  EXPECT_EQ(t.find("/index.htm"), nullptr);
  EXPECT_EQ(t.find("/index.html "), nullptr);
  EXPECT_EQ(t.find(""), nullptr);
  EXPECT_EQ(t.find("/zzz"), nullptr);  // past the last key
  EXPECT_EQ(t.find("/"), nullptr);     // before the first key
}

TEST(AssetTableFind, EveryEntryIsFoundUnderItsOwnKey) {
  const auto& t = qvtest::fixture_assets();
  // Compares addresses, so a search that lands on an equal key in another slot would fail.
  for (std::size_t i = 0; i < t.entry_count; ++i) EXPECT_EQ(t.find(t.entries[i].key), &t.entries[i]);
}

// A default-constructed table has no entries and so no page. Even the last fallback finds nothing,
// and the answer is null.
TEST(AssetLookup, WithoutThePageNothingAnswers) {
  host::AssetTable empty{};
  EXPECT_EQ(host::resolve_asset(empty, "/"), nullptr);
  EXPECT_EQ(host::resolve_asset(empty, "/items/code-snippet"), nullptr);
}

// The hit logs nothing, and the miss logs one debug record per key it tried, in the order tried.
// The final answer with the page adds none, which is why exactly three lines are expected.
TEST(AssetLookup, EachMissIsLoggedAtDebugLevel) {
  qvtest::TempDir dir;
  host::log::init(dir.path(), "assets.log");
  host::resolve_asset(qvtest::fixture_assets(), "/assets/style.css");  // a hit: no record
  host::resolve_asset(qvtest::fixture_assets(), "/items/code-snippet");
  // Flushed before the file is read, so buffered records are in it.
  host::log::flush();
  std::string log = read_all(dir.path() / "assets.log");
  std::istringstream lines(log);
  std::vector<std::string> records;
  for (std::string line; std::getline(lines, line);) records.push_back(line);
  ASSERT_EQ(records.size(), 3u) << log;
  for (const auto& r : records) EXPECT_THAT(r, HasSubstr("][app_lib][DEBUG] "));
  EXPECT_THAT(records[0], HasSubstr("/items/code-snippet"));
  EXPECT_THAT(records[1], HasSubstr("/items/code-snippet.html"));
  EXPECT_THAT(records[2], HasSubstr("/items/code-snippet/index.html"));
}

TEST(AssetUnpack, EveryEntryUnpacksToTheFileItWasMadeFrom) {
  const auto& t = qvtest::fixture_assets();
  std::set<std::string> keys;
  for (const auto& p : fs::recursive_directory_iterator(kFixture))
    if (p.is_regular_file()) keys.insert("/" + fs::relative(p.path(), kFixture).generic_string());
  ASSERT_EQ(t.entry_count, keys.size());
  for (std::size_t i = 0; i < t.entry_count; ++i) {
    const auto& e = t.entries[i];
    ASSERT_TRUE(keys.count(std::string(e.key))) << e.key;
    auto bytes = host::unpack(e);
    ASSERT_TRUE(bytes.has_value()) << e.key;
    // The leading slash is cut before joining, since joining an absolute path would replace
    // kFixture instead of extending it.
    EXPECT_EQ(*bytes, read_all(kFixture / std::string(e.key.substr(1)))) << e.key;
  }
}

TEST(AssetUnpack, CorruptOrTruncatedStreamsGiveNothing) {
  const unsigned char garbage[] = {0xff, 0xff, 0xff, 0xff, 0x00, 0x12};
  // Six arbitrary bytes must not unpack to anything; unpack reports the failure as an empty
  // optional, not by throwing.
  EXPECT_FALSE(host::unpack(host::AssetEntry{"/x", garbage, sizeof garbage}).has_value());

  const host::AssetEntry* app = qvtest::fixture_assets().find("/index.html");
  ASSERT_NE(app, nullptr);
  // A blob over 4 bytes makes the half cut at least 2 bytes long, a stream cut short rather than
  // an empty one.
  ASSERT_GT(app->blob_size, 4u);
  host::AssetEntry cut{app->key, app->blob, app->blob_size / 2};
  EXPECT_FALSE(host::unpack(cut).has_value());
}

TEST(AssetHashes, OneGlobalHashPerScriptFile) {
  const auto& t = qvtest::fixture_assets();
  // The fixture holds two script files, and the global hashes are those of their raw bytes.
  std::set<std::string> expected{script_hash(read_all(kFixture / "assets/app-1.js")),
                                 script_hash(read_all(kFixture / "assets/lazy-2.js"))};
  std::set<std::string> listed(t.script_hashes, t.script_hashes + t.script_hash_count);
  EXPECT_EQ(listed, expected);
  EXPECT_EQ(t.script_hash_count, 2u);
}

TEST(AssetHashes, PageHashesCoverEachScriptElementsText) {
  const auto& t = qvtest::fixture_assets();
  EXPECT_EQ(t.page_key, "/index.html");
  // The empty module script hashes as empty input; the commented-out element
  // is not an element.
  std::vector<std::string> listed(t.page_hashes, t.page_hashes + t.page_hash_count);
  // ElementsAre also fixes the order in which the page hashes are listed.
  EXPECT_THAT(listed, ::testing::ElementsAre("'sha256-47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU='",
                                             script_hash("window.fixture = true;")));
  for (const auto& h : listed) EXPECT_EQ(h.size(), 53u);
}

TEST(AssetPolicy, HashesJoinTheScriptDirectiveOfHtmlAnswers) {
  const auto& t = qvtest::fixture_assets();
  const std::string csp = "default-src 'self'; script-src 'self' 'unsafe-eval'; style-src 'self';";
  // The fixture lists exactly two global and two page hashes, so these strings spell out the whole
  // expected addition, each source preceded by one space.
  std::string globals = " " + std::string(t.script_hashes[0]) + " " + std::string(t.script_hashes[1]);
  std::string page = " " + std::string(t.page_hashes[0]) + " " + std::string(t.page_hashes[1]);

  // Hashes go at the end of script-src, before its semicolon, globals first and then the page's;
  // the other directives are left as they were.
  EXPECT_EQ(host::policy_with_hashes(csp, t, "/index.html"),
            "default-src 'self'; script-src 'self' 'unsafe-eval'" + globals + page + "; style-src 'self';");
  // Other pages carry the global hashes only.
  EXPECT_EQ(host::policy_with_hashes(csp, t, "/docs.html"),
            "default-src 'self'; script-src 'self' 'unsafe-eval'" + globals + "; style-src 'self';");
  // script-src-elem is another directive.
  EXPECT_EQ(host::policy_with_hashes("script-src-elem 'self'; script-src 'self';", t, "/docs.html"),
            "script-src-elem 'self'; script-src 'self'" + globals + ";");
  // A policy without script-src gains one.
  EXPECT_EQ(host::policy_with_hashes("default-src 'self';", t, "/docs.html"),
            "default-src 'self'; script-src 'self'" + globals + ";");
}

// "/photo.JPG" shows that the case of the extension is ignored, and "/folder.v2/README" that a dot
// in a folder name does not count. Unknown or missing extensions give application/octet-stream.
TEST(MediaTypes, FollowTheExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-Du9fn9AX.js", "text/javascript"},
      {"/assets/index-CMGwBP_Z.css", "text/css"},
      {"/assets/Assistant-Regular-DVxZuzxb.woff2", "font/woff2"},
      {"/favicons/favicon.ico", "image/vnd.microsoft.icon"},
      {"/favicons/favicon.svg", "image/svg+xml"},
      {"/favicons/favicon-96x96.png", "image/png"},
      {"/favicons/site.webmanifest", "application/manifest+json"},
      {"/dark-bg-no-text.svg", "image/svg+xml"},
      {"/data.json", "application/json"},
      {"/photo.JPG", "image/jpeg"},
      {"/module.wasm", "application/wasm"},
      {"/README", "application/octet-stream"},
      {"/folder.v2/README", "application/octet-stream"},
      {"/archive.unknown", "application/octet-stream"},
  };
  for (const auto& [key, type] : cases) EXPECT_EQ(host::media_type_for(key), type) << key;
}

}  // namespace
