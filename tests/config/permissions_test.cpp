/*
 * Checks the permission table that the configuration supplies and the checker that the host builds
 * from it. The first test fixes the table's shape: every grant names a distinct operation, is
 * limited to the "main" window and the local origin, and carries a file scope exactly when it is a
 * file-system operation. The table test then feeds operations, window labels and origins through
 * the checker. An empty optional means allowed, and a refusal text names the operation. Window
 * labels are compared with simple '*' globs, tested directly at the end.
 */
#include "host/permissions.hpp"

#include <gtest/gtest.h>

#include <set>

#include "config/permissions.hpp"

namespace {

// The origin of pages served by the application's own asset scheme, the only origin the grants
// accept.
constexpr const char* kLocal = "quillvane://localhost";

TEST(PermissionTable, DefaultCapabilityGrants138OperationsToMainAndDeniesNothing) {
  auto t = quillvane::config::default_permission_table();
  EXPECT_EQ(t->capability, "default");
  EXPECT_EQ(t->allowed.size(), 138u);
  EXPECT_TRUE(t->denied.empty());
  std::set<std::string> names;
  for (const auto& g : t->allowed) {
    EXPECT_TRUE(names.insert(g.op).second) << "granted twice: " << g.op;
    EXPECT_EQ(g.window_pattern, "main");
    EXPECT_TRUE(g.local_origin_only);
    // Compares two booleans, so a file-system grant without a scope and a non-file-system grant
    // with one both fail.
    EXPECT_EQ(g.op.starts_with("plugin:fs|"), !g.file_scope.empty()) << g.op;
  }
  // The URL scope order is part of the expectation, not just its members.
  EXPECT_EQ(t->url_scope, (std::vector<std::string>{"mailto:", "tel:", "http://", "https://"}));
}

struct CheckCase {
  const char* op;
  const char* window;
  const char* origin;
  bool allowed;
};

TEST(PermissionCheck, TableOfOperationsWindowsAndOrigins) {
  // The checker combines the default table with the access-token grants. Called with an operation,
  // a window label and an origin, it returns a refusal text or nothing.
  auto check = host::make_permission_check(quillvane::config::default_permission_table(),
                                            quillvane::config::access_token_grants());
  const CheckCase cases[] = {
      // what the interface and the page scripts call
      {"plugin:store|load", "main", kLocal, true},
      {"plugin:store|set", "main", kLocal, true},
      {"plugin:dialog|save", "main", kLocal, true},
      {"plugin:dialog|confirm", "main", kLocal, true},
      {"plugin:fs|read_text_file", "main", kLocal, true},
      {"plugin:fs|write_text_file", "main", kLocal, true},
      {"plugin:clipboard-manager|write_text", "main", kLocal, true},
      {"plugin:shell|open", "main", kLocal, true},
      {"plugin:opener|open_url", "main", kLocal, true},
      {"plugin:app|version", "main", kLocal, true},
      {"plugin:event|listen", "main", kLocal, true},
      {"plugin:resources|close", "main", kLocal, true},
      {"plugin:credentials|get", "main", kLocal, true},
      {"plugin:credentials|set", "main", kLocal, true},
      // granted queries, but no changes to windows
      {"plugin:window|is_maximized", "main", kLocal, true},
      {"plugin:window|close", "main", kLocal, false},
      {"plugin:window|set_title", "main", kLocal, false},
      {"plugin:webview|create_webview_window", "main", kLocal, false},
      // refused outright
      {"plugin:fs|size", "main", kLocal, false},
      {"plugin:shell|execute", "main", kLocal, false},
      {"plugin:shell|spawn", "main", kLocal, false},
      {"plugin:shell|kill", "main", kLocal, false},
      {"plugin:clipboard-manager|read_text", "main", kLocal, false},
      {"plugin:clipboard-manager|write_html", "main", kLocal, false},
      {"plugin:opener|open_path", "main", kLocal, false},
      {"plugin:oauth|start", "main", kLocal, false},
      {"plugin:app|app_hide", "main", kLocal, false},
      // another window, another origin
      {"plugin:store|get", "second", kLocal, false},
      {"plugin:store|get", "mainx", kLocal, false},
      {"plugin:store|get", "main", "https://example.com", false},
      {"plugin:store|get", "main", "http://localhost:1420", false},
      {"plugin:store|get", "main", "", false},
      {"plugin:credentials|get", "main", "https://example.com", false},
      // the application's own commands pass unchecked, wherever they come from
      {"get_knowledge_items", "main", kLocal, true},
      {"check_for_updates", "main", kLocal, true},
      {"get_knowledge_items", "second", "https://example.com", true},
  };
  // A refusal must also mention the refused operation, so the message identifies what was blocked.
  for (const auto& c : cases) {
    auto refusal = check(c.op, c.window, c.origin);
    EXPECT_EQ(!refusal.has_value(), c.allowed) << c.op << " from " << c.window << " at " << c.origin;
    if (refusal) {
      EXPECT_NE(refusal->find(c.op), std::string::npos) << *refusal;
    }
  }
}

// '*' matches any run of characters, including none. A pattern without '*' must match the whole
// label, so "main" does not match "main2". "a*b" fails on "ac" because the text must end in 'b'.
// "a*b*c" matches "aXbYbZc" by letting the stars absorb "X" and "YbZ".
TEST(PermissionCheck, WindowPatternsAreGlobs) {
  EXPECT_TRUE(host::glob_match("main", "main"));
  EXPECT_FALSE(host::glob_match("main", "main2"));
  EXPECT_TRUE(host::glob_match("m*", "main"));
  EXPECT_TRUE(host::glob_match("*", ""));
  EXPECT_FALSE(host::glob_match("a*b", "ac"));
  EXPECT_TRUE(host::glob_match("a*b*c", "aXbYbZc"));
}

}  // namespace
