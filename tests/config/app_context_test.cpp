// The configuration compiled into the program.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "config/app_context.hpp"
#include "config/semver.hpp"
#include "host/crypto.hpp"
#include "quillvane_settings.hpp"

namespace {

using quillvane::config::build_app_context;
namespace settings = quillvane::settings;

// Builds the context once, on first use, through a function-local static, whose initialisation C++
// guarantees happens once even with threads. Every test in this file then reads that same
// instance, so build_app_context runs a single time here, apart from the explicit rebuilds in the
// thread tests.
const host::AppContext& context() {
  static const host::AppContext ctx = build_app_context();
  return ctx;
}

// Splits on every occurrence of sep and keeps empty pieces. For example, "a; b" with "; " gives
// {"a", "b"}, and "a;" with ";" gives {"a", ""}. Text without sep, including empty text, yields
// one element.
std::vector<std::string> split(const std::string& text, const std::string& sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // The loop restarts each search just past the separator it found, so separators never overlap.
  // The final push adds whatever follows the last one.
  for (std::size_t at; (at = text.find(sep, start)) != std::string::npos; start = at + sep.size())
    parts.push_back(text.substr(start, at - start));
  parts.push_back(text.substr(start));
  return parts;
}

// The expected policy is built from the same settings constants the program uses, so the test pins
// the directive text and host order rather than the host values. Both the cached context and the
// standalone policy function must produce it.
TEST(AppConfig, ContentSecurityPolicyIsExact) {
  std::string s = " ";
  std::string expected = "default-src 'self'; connect-src 'self' ipc: " + std::string(settings::idp_tenant_source) +
                         s + std::string(settings::analytics_endpoint) + s +
                         std::string(settings::analytics_asset_host) + s + std::string(settings::analytics_app_host) +
                         " http://localhost:*; script-src 'self' 'unsafe-inline' 'unsafe-eval' " +
                         std::string(settings::analytics_asset_host) +
                         "; style-src 'self' 'unsafe-inline'; img-src 'self' data: blob: https:; font-src 'self' data:;";
  EXPECT_EQ(context().config.csp, expected);
  EXPECT_EQ(quillvane::config::content_security_policy(), expected);
}

TEST(AppConfig, PolicyDirectivesInOrderWithHttpsHosts) {
  const std::string& csp = context().config.csp;
  ASSERT_FALSE(csp.empty());
  EXPECT_EQ(csp.back(), ';');
  // Dropping the final ';' before splitting on "; " keeps the last directive free of a stray
  // semicolon, so "font-src" is taken up to its first space like the others.
  auto directives = split(csp.substr(0, csp.size() - 1), "; ");
  std::vector<std::string> names;
  for (const auto& d : directives) names.push_back(d.substr(0, d.find(' ')));
  EXPECT_THAT(names, ::testing::ElementsAre("default-src", "connect-src", "script-src", "style-src", "img-src",
                                            "font-src"));
  // The configured hosts are HTTPS, as the policy names them.
  for (auto host : {settings::idp_tenant_source, settings::analytics_endpoint, settings::analytics_asset_host,
                    settings::analytics_app_host})
    EXPECT_EQ(host.substr(0, 8), "https://") << host;
  // Index 1 is connect-src only because the ElementsAre check above fixes the directive order.
  EXPECT_THAT(directives[1], ::testing::HasSubstr(std::string(settings::analytics_endpoint)));
}

TEST(AppConfig, ApplicationInformation) {
  const auto& c = context().config;
  EXPECT_EQ(c.product_name, "Quillvane");
  EXPECT_EQ(c.version, settings::version);
  EXPECT_EQ(c.identifier, "com.quillvane.app");
  EXPECT_EQ(c.asset_scheme, "quillvane");
  EXPECT_EQ(c.credential_schema, "com.quillvane.app.Credential");
  EXPECT_THAT(c.capabilities, ::testing::ElementsAre("default"));
  EXPECT_EQ(c.deep_link_scheme, "quillvane");

  const auto& p = context().package;
  EXPECT_EQ(p.name, "Quillvane");
  EXPECT_EQ(p.version, settings::version);
  EXPECT_EQ(p.authors, "Quillvane");
  EXPECT_EQ(p.crate_name, "Quillvane");
  EXPECT_FALSE(p.description.empty());
  auto v = quillvane::config::parse_semantic_version(p.version);
  // Reassembling only major.minor.patch and comparing with the raw setting also shows that the
  // configured version carries no pre-release or build suffix.
  EXPECT_EQ(std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.patch), settings::version);

  // Compares addresses: the context must refer to the embedded asset store itself, not a copy.
  EXPECT_EQ(context().assets, &host::embedded_assets());
}

TEST(AppConfig, TheMainWindow) {
  const auto& windows = context().config.windows;
  ASSERT_EQ(windows.size(), 1u);
  const auto& w = windows[0];
  EXPECT_EQ(w.label, "main");
  EXPECT_EQ(w.url, "/");
  EXPECT_EQ(w.title, "Quillvane");
  EXPECT_EQ(w.width, 1200);
  EXPECT_EQ(w.height, 800);
  EXPECT_EQ(w.min_width, 800);
  EXPECT_EQ(w.min_height, 600);
  EXPECT_TRUE(w.center);
  EXPECT_TRUE(w.transparent_title_bar);
}

TEST(AppConfig, UpdaterEndpointIsHttpsWithTheTemplate) {
  const auto& u = context().config.updater;
  ASSERT_EQ(u.endpoints.size(), 1u);
  EXPECT_EQ(u.endpoints[0], std::string(settings::update_server) +
                                "/check/Quillvane/quillvane-app/{{target}}/{{arch}}/{{current_version}}");
  EXPECT_EQ(u.endpoints[0].substr(0, 8), "https://");
}

TEST(AppConfig, UpdaterPublicKeyIsABase64MinisignKeyFile) {
  const std::string& key = context().config.updater.pubkey;
  EXPECT_EQ(key, settings::updater_pubkey);
  // The decoded file is split into lines. The line check uses rfind(prefix, 0) == 0 as a
  // starts-with test.
  EXPECT_EQ(key.size(), 152u);
  std::string file = host::crypto::base64_decode(key);
  auto lines = split(file, "\n");
  ASSERT_GE(lines.size(), 2u) << file;
  EXPECT_EQ(lines[0].rfind("untrusted comment: ", 0), 0u);
  // The key line: "Ed", an 8-byte key id and a 32-byte Ed25519 key.
  std::string raw = host::crypto::base64_decode(lines[1]);
  EXPECT_EQ(raw.size(), 42u);
  EXPECT_EQ(raw.substr(0, 2), "Ed");
}

TEST(AppConfig, ShellOpenPattern) {
  const auto& pattern = context().config.shell_open_pattern;
  EXPECT_EQ(pattern, R"(^((mailto:\w+)|(tel:\w+)|(https?://\w+)).+)");
  std::regex re(pattern);
  for (const char* ok : {"https://example.com/x", "http://localhost:1420/", "mailto:someone@example.com",
                         "tel:5551234"})
    EXPECT_TRUE(std::regex_search(ok, re)) << ok;
  for (const char* refused : {"file:///etc/passwd", "javascript:alert(1)", "/usr/bin/env", "https://", "ftp://host/x",
                              "quillvane://open"})
    EXPECT_FALSE(std::regex_search(refused, re)) << refused;
}

TEST(AppConfig, DefaultWindowIconIs32x32Rgba) {
  const auto& icon = context().default_icon_rgba;
  EXPECT_EQ(context().default_icon_size, 32);
  ASSERT_EQ(icon.size(), 4096u);
  // Byte offset of pixel (x, y)'s alpha in 32-pixel rows of 4 bytes. For alpha(16, 4), that is
  // (4*32 + 16)*4 + 3 = 579. The total of 4096 is 32*32*4.
  auto alpha = [&](int x, int y) { return icon[static_cast<std::size_t>((y * 32 + x) * 4 + 3)]; };
  // Rounded corners are transparent, the middle of the tile is opaque: the
  // bytes are RGBA rows, not some other layout.
  EXPECT_EQ(alpha(0, 0), 0);
  EXPECT_EQ(alpha(31, 31), 0);
  EXPECT_EQ(alpha(16, 4), 255);
  EXPECT_EQ(alpha(4, 16), 255);
}

TEST(SemanticVersion, ParsesValidTextsAndRefusesOthers) {
  auto v = quillvane::config::parse_semantic_version("1.22.333-rc.1+build.5");
  EXPECT_EQ(v.major, 1u);
  EXPECT_EQ(v.minor, 22u);
  EXPECT_EQ(v.patch, 333u);
  EXPECT_EQ(v.pre_release, "rc.1");
  EXPECT_EQ(v.build, "build.5");
  for (const char* ok : {"0.0.0", "0.1.31", "10.20.30", "1.0.0-alpha", "1.0.0+001", "1.0.0-0.3.7"})
    EXPECT_NO_THROW(quillvane::config::parse_semantic_version(ok)) << ok;
  // Refused forms follow the semantic-versioning rules: exactly three numeric parts, no leading
  // zeros in numeric parts or numeric pre-release identifiers, no empty identifiers, no empty
  // suffix after '-' or '+', no surrounding characters, and no number too large for the field.
  // Every refusal must surface as std::runtime_error.
  for (const char* bad : {"", "0.1", "0.1.31.4", "01.1.1", "1.01.1", "v0.1.31", "0.1.x", "0.1.31-", "0.1.31+",
                          "1.0.0-01", "1.0.0-a..b", " 0.1.31", "99999999999999999999.0.0"})
    EXPECT_THROW(quillvane::config::parse_semantic_version(bad), std::runtime_error) << bad;
}

TEST(ConfigThread, BuildsTheContextOnAThreadWithAn8MiBStack) {
  std::size_t stack = 0;
  pthread_t caller = pthread_self();
  bool other_thread = false;
  // The lambda captures locals by reference. The assertions after the call read stack and
  // other_thread, so they depend on the builder having run the lambda to completion before
  // returning.
  auto outcome = quillvane::config::build_on_config_thread([&] {
    pthread_attr_t attr;
    // pthread_getattr_np is a GNU extension. If it fails, stack stays 0 and the 8 MiB check
    // (8388608 = 8*1024*1024) fails.
    if (pthread_getattr_np(pthread_self(), &attr) == 0) {
      pthread_attr_getstacksize(&attr, &stack);
      pthread_attr_destroy(&attr);
    }
    other_thread = !pthread_equal(caller, pthread_self());
    return build_app_context();
  });
  ASSERT_TRUE(outcome.context.has_value()) << outcome.error;
  EXPECT_TRUE(outcome.error.empty());
  EXPECT_TRUE(other_thread);
  EXPECT_GE(stack, 8388608u);
  EXPECT_EQ(outcome.context->config.product_name, "Quillvane");

  // The production entry point must yield the same policy as the directly built, cached context.
  auto real = quillvane::config::build_app_context_on_config_thread();
  ASSERT_TRUE(real.context.has_value()) << real.error;
  EXPECT_EQ(real.context->config.csp, context().config.csp);
}

TEST(ConfigThread, AFailedBuildBecomesOneLine) {
  auto outcome = quillvane::config::build_on_config_thread(
      []() -> host::AppContext { throw std::runtime_error("invalid semantic version \"x\""); });
  EXPECT_FALSE(outcome.context.has_value());
  // The exception message is kept verbatim after a fixed prefix, and the result must stay on one
  // line.
  EXPECT_EQ(outcome.error, "the compiled configuration failed during its creation: invalid semantic version \"x\"");
  EXPECT_EQ(outcome.error.find('\n'), std::string::npos);
}

}  // namespace
