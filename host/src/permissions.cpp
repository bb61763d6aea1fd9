/*
 * Decides whether a window may call a facility operation. check_permission first applies the
 * table's denied list, then looks for a grant whose op matches and whose window pattern matches
 * the label, first in the table and then in the extra grants. A grant marked local_origin_only
 * additionally needs the page origin to equal the table's local_origin. A result of nullopt allows
 * the call; otherwise the string gives the reason. make_permission_check binds a table and extra
 * grants into a callable.
 */
#include "host/permissions.hpp"

#include <fmt/format.h>

#include <utility>

namespace host {

// '*' matches any run of characters, including none; every other character matches only itself.
// Example: "main-*" matches "main-" and "main-2" but not "main".
bool glob_match(std::string_view pattern, std::string_view text) {
  // Iterative wildcard match with one backtrack point: linear enough for
  // window labels and immune to pathological patterns.
  std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      mark = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // Backtracks by letting the last star take one more text character; earlier stars never need
      // revisiting.
      p = star + 1;
      t = ++mark;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  // Trailing stars match nothing, so "a*" matches "a".
  return p == pattern.size();
}

// The first matching grant in table order wins, which decides which local_origin_only flag
// applies.
const Grant* PermissionTable::find(std::string_view op, std::string_view window_label) const {
  for (const auto& g : allowed)
    if (g.op == op && glob_match(g.window_pattern, window_label)) return &g;
  return nullptr;
}

std::optional<std::string> check_permission(const PermissionTable& table, const std::vector<Grant>& extra,
                                            const std::string& op, const std::string& window_label,
                                            const std::string& origin) {
  // The application's own commands are not facility operations: the tables
  // hold nothing for them.
  if (!is_facility_name(op)) return std::nullopt;
  // The denial ignores the window, so a denied op is refused for every window, even one the grants
  // would allow.
  for (const auto& d : table.denied)
    if (d == op) return fmt::format("{} is denied to window \"{}\"", op, window_label);
  const Grant* grant = table.find(op, window_label);
  // Extra grants are consulted only when the table has none, so a looser extra grant cannot
  // override a matching table grant.
  if (!grant)
    for (const auto& g : extra)
      if (g.op == op && glob_match(g.window_pattern, window_label)) {
        grant = &g;
        break;
      }
  if (!grant) return fmt::format("{} is not allowed for window \"{}\"", op, window_label);
  // A table that names no origin of its own lets no page through.
  if (grant->local_origin_only && (table.local_origin.empty() || origin != table.local_origin))
    return fmt::format("{} is not allowed for pages from origin \"{}\"", op, origin);
  return std::nullopt;
}

PermissionCheck make_permission_check(std::shared_ptr<const PermissionTable> table, std::vector<Grant> extra_grants) {
  // Shared, so every copy of the returned callable uses one vector.
  auto extra = std::make_shared<const std::vector<Grant>>(std::move(extra_grants));
  return [table = std::move(table), extra](const std::string& op, const std::string& window_label,
                                           const std::string& origin) -> std::optional<std::string> {
    return check_permission(*table, *extra, op, window_label, origin);
  };
}

}  // namespace host
