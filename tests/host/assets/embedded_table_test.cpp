// The table compiled into the program checked against itself: whatever the
// bundler named its chunks, every script's bytes hash to a listed hash, no
// hash is left without a file, and the page's hashes match its script elements.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>

#include "host/asset_table.hpp"
#include "host/crypto.hpp"

namespace {

// Builds a Content-Security-Policy hash source: the SHA-256 digest of the bytes, base64 encoded
// and wrapped as 'sha256-…'. The 32-byte digest gives 44 characters. With the 8-character prefix
// and the closing quote, every such string is 53 characters long, the length checked below.
std::string script_hash(std::string_view bytes) {
  auto digest = host::crypto::sha256(bytes);
  return "'sha256-" + host::crypto::base64(std::string_view(reinterpret_cast<const char*>(digest.data()), digest.size())) +
         "'";
}

bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

TEST(EmbeddedAssets, KeysAreAbsoluteUniqueAndSortedForBinarySearch) {
  const auto& t = host::embedded_assets();
  ASSERT_GT(t.entry_count, 0u);
  for (std::size_t i = 0; i < t.entry_count; ++i) {
    const auto& e = t.entries[i];
    ASSERT_FALSE(e.key.empty());
    EXPECT_EQ(e.key.front(), '/') << e.key;
    EXPECT_NE(e.key.substr(0, 2), "//") << e.key;
    if (i > 0) {
      // Each key must be strictly greater than the one before it, so one comparison proves both
      // the order and that no key repeats. find must then return this very entry, not an equal one
      // in another slot.
      EXPECT_LT(t.entries[i - 1].key, e.key);
    }
    EXPECT_EQ(t.find(e.key), &e);
  }
  ASSERT_NE(t.find("/index.html"), nullptr);
}

// Every entry must unpack, not only scripts, but only keys ending in .js are hashed. The listed
// hashes go into a multiset, so a hash listed twice is also checked twice below.
TEST(EmbeddedAssets, EveryScriptHashesToAListedHashAndNoHashLacksAFile) {
  const auto& t = host::embedded_assets();
  std::multiset<std::string> listed(t.script_hashes, t.script_hashes + t.script_hash_count);
  std::set<std::string> from_files;
  for (std::size_t i = 0; i < t.entry_count; ++i) {
    const auto& e = t.entries[i];
    auto bytes = host::unpack(e);
    ASSERT_TRUE(bytes.has_value()) << e.key << " does not unpack";
    if (!ends_with(e.key, ".js")) continue;
    std::string h = script_hash(*bytes);
    EXPECT_TRUE(listed.count(h)) << e.key << " hashes to " << h << ", which is not listed";
    from_files.insert(h);
  }
  for (const auto& h : listed) {
    EXPECT_EQ(h.size(), 53u) << h;
    EXPECT_TRUE(from_files.count(h)) << h << " belongs to no script file";
  }
  // One hash per script file: two files with identical bytes would share one.
  std::size_t scripts = 0;
  for (std::size_t i = 0; i < t.entry_count; ++i) scripts += ends_with(t.entries[i].key, ".js");
  EXPECT_EQ(t.script_hash_count, scripts);
}

TEST(EmbeddedAssets, PageHashesAreThoseOfTheIndexScriptElements) {
  const auto& t = host::embedded_assets();
  EXPECT_EQ(t.page_key, "/index.html");
  auto page = host::unpack(*t.find("/index.html"));
  ASSERT_TRUE(page.has_value());
  std::set<std::string> expected;
  // The lazy match takes each element's text up to its own closing tag. An element with no body
  // contributes the hash of empty input.
  static const std::regex element(R"(<script\b[^>]*>([\s\S]*?)</script\s*>)", std::regex::icase);
  for (std::sregex_iterator it(page->begin(), page->end(), element), end; it != end; ++it)
    expected.insert(script_hash((*it)[1].str()));
  std::set<std::string> listed(t.page_hashes, t.page_hashes + t.page_hash_count);
  EXPECT_EQ(listed, expected);
  // The set drops repeats, so a size below the count means the table lists some hash twice.
  EXPECT_EQ(listed.size(), t.page_hash_count) << "a page hash is listed twice";
}

TEST(EmbeddedAssets, IndexPolicyCarriesEveryGlobalAndPageHash) {
  const auto& t = host::embedded_assets();
  std::string policy = host::policy_with_hashes("default-src 'self'; script-src 'self'; style-src 'self';", t,
                                                "/index.html");
  // The directive runs from script-src to the next semicolon. Counting the hash sources there
  // shows that nothing beyond the global and page hashes was added.
  auto start = policy.find("script-src");
  auto end = policy.find(';', start);
  std::string directive = policy.substr(start, end - start);
  std::size_t sources = 0;
  for (std::size_t at = 0; (at = directive.find("'sha256-", at)) != std::string::npos; ++at) ++sources;
  EXPECT_EQ(sources, t.script_hash_count + t.page_hash_count);
  for (std::size_t i = 0; i < t.script_hash_count; ++i)
    EXPECT_NE(directive.find(t.script_hashes[i]), std::string::npos);
  for (std::size_t i = 0; i < t.page_hash_count; ++i) EXPECT_NE(directive.find(t.page_hashes[i]), std::string::npos);
}

}  // namespace
