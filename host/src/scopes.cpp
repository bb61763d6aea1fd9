#include "host/scopes.hpp"

#include <fmt/format.h>

#include <sys/stat.h>

#include <deque>
#include <system_error>

#include "host/debug_quote.hpp"
#include "host/fs_util.hpp"
#include "host/json.hpp"
#include "host/utf8.hpp"

namespace host {

namespace {

constexpr const char* kPersistedScopeLogTarget = "host::facilities::persisted_scope";
// Far more picked paths than anyone makes; a larger file is not one of ours.
constexpr std::uintmax_t kMaxPersistedScopeBytes = 16 * 1024 * 1024;

bool is_within(const std::filesystem::path& p, const std::filesystem::path& root) {
  auto pi = p.begin();
  for (auto ri = root.begin(); ri != root.end(); ++ri, ++pi) {
    if (ri->empty()) continue;  // a trailing separator of the root
    if (pi == p.end() || *pi != *ri) return false;
  }
  return true;
}

bool matches(const std::filesystem::path& p, const std::filesystem::path& root, const std::string& pattern) {
  if (root.empty()) return false;  // an unresolvable root covers nothing
  if (p == root) return true;
  if (pattern == "*") return p.parent_path() == root;
  if (pattern == "**") return is_within(p, root);
  return false;
}

}  // namespace

std::filesystem::path resolve_path(const std::filesystem::path& path) {
  // Walks the path as the kernel would: a symbolic link is replaced by its
  // target before the next component (so "link/.." is the link target's
  // parent), and a link is followed even when its target does not exist,
  // so a dangling link cannot point out of a scope unnoticed. Components
  // that do not exist yet are taken lexically.
  if (!path.is_absolute()) return {};
  std::deque<std::filesystem::path> todo;
  for (auto it = std::next(path.begin()); it != path.end(); ++it) todo.push_back(*it);
  std::filesystem::path out = "/";
  int links = 0;
  while (!todo.empty()) {
    auto c = std::move(todo.front());
    todo.pop_front();
    if (c.empty() || c == ".") continue;
    if (c == "..") {
      out = out.parent_path();
      continue;
    }
    auto next = out / c;
    struct stat st;
    if (::lstat(next.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
      if (++links > 40) return {};
      std::error_code ec;
      auto target = std::filesystem::read_symlink(next, ec);
      if (ec) return {};
      std::vector<std::filesystem::path> parts;
      for (auto it = target.is_absolute() ? std::next(target.begin()) : target.begin(); it != target.end(); ++it)
        parts.push_back(*it);
      todo.insert(todo.begin(), parts.begin(), parts.end());
      if (target.is_absolute()) out = "/";
      continue;
    }
    out = std::move(next);
  }
  return out;
}

FileScopes::FileScopes(AppDirs dirs, std::shared_ptr<const PermissionTable> table,
                       std::filesystem::path persisted_file)
    : dirs_(std::move(dirs)), table_(std::move(table)), persisted_file_(std::move(persisted_file)) {}

std::filesystem::path FileScopes::persisted_scope_file(const AppDirs& dirs) {
  // A sibling of the data directory: outside every application directory,
  // so the interface's file scope never covers it.
  auto data = dirs.data.lexically_normal();
  if (!data.has_filename()) data = data.parent_path();
  return data.parent_path() / (data.filename().string() + ".host") / "persisted-scope.json";
}

std::filesystem::path FileScopes::base(BaseDir b) const {
  switch (b) {
    case BaseDir::AppData: return dirs_.data;
    case BaseDir::AppConfig: return dirs_.config;
    case BaseDir::AppLocalData: return dirs_.local_data;
    case BaseDir::AppCache: return dirs_.cache;
    case BaseDir::AppLog: return dirs_.log;
  }
  return dirs_.data;
}

std::variant<std::filesystem::path, std::string> FileScopes::resolve(const std::string& op,
                                                                     const std::string& path) const {
  auto refused = [&] { return fmt::format("forbidden path: {}", path); };
  if (path.empty() || path.find('\0') != std::string::npos) return refused();
  std::filesystem::path raw(path);
  if (!raw.is_absolute()) return fmt::format("forbidden path: {} (the path must be absolute)", path);
  auto resolved = resolve_path(raw);
  if (resolved.empty()) return refused();

  // The persisted scopes are off limits even when a picked folder covers them:
  // otherwise the interface could grant itself any path.
  if (is_within(resolved, resolve_path(persisted_file_.parent_path()))) return refused();
  // The same for the file a link in its place leads to (a user's dotfiles
  // folder, which a pick may well cover).
  if (resolved == resolve_path(persisted_file_)) return refused();

  std::vector<FileScopeEntry> entries = table_->global_file_scope;
  if (const Grant* g = table_->find(op, "main")) entries.insert(entries.end(), g->file_scope.begin(), g->file_scope.end());
  for (const auto& e : entries)
    if (matches(resolved, resolve_path(base(e.base)), e.pattern)) return resolved;

  std::lock_guard lock(mu_);
  for (const auto& e : runtime_)
    if (matches(resolved, e.root, e.pattern)) return resolved;
  return refused();
}

std::optional<std::string> path_not_utf8_error(const std::filesystem::path& path) {
  if (!is_valid_utf8(path.native())) return not_utf8_path_error(path.native());
  auto resolved = resolve_path(path);
  if (!is_valid_utf8(resolved.native())) return not_utf8_path_error(resolved.native(), path.native());
  return std::nullopt;
}

std::optional<std::string> FileScopes::allow_file(const std::filesystem::path& file) {
  return add({resolve_path(file), "", {}});
}

std::optional<std::string> FileScopes::allow_directory(const std::filesystem::path& dir, bool recursive) {
  return add({resolve_path(dir), recursive ? "**" : "*", {}});
}

std::optional<std::string> FileScopes::add(Entry entry) {
  // The persisted file is JSON: a root it cannot hold is not added at all,
  // so the file never has half a record and this run grants no more than
  // the next one will. The root is resolved already, so its own text is
  // what needs checking; resolving it again would only repeat the walk.
  if (!is_valid_utf8(entry.root.native())) return not_utf8_path_error(entry.root.native());
  entry.text = entry.root.string();
  std::lock_guard lock(mu_);
  for (const auto& e : runtime_)
    if (e.root == entry.root && e.pattern == entry.pattern) return std::nullopt;
  runtime_.push_back(std::move(entry));
  return save_locked();
}

std::optional<std::string> FileScopes::save_locked() const {
  Json list = Json::array();
  for (const auto& e : runtime_) list.push_back(Json{{"path", e.text}, {"pattern", e.pattern}});
  Json doc = {{"entries", list}};
  std::error_code ec = fs::create_private_directories(persisted_file_.parent_path(), persisted_file_.parent_path());
  if (ec) return ec.message();
  // One made by an earlier build at the usual mode.
  std::filesystem::permissions(persisted_file_.parent_path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace, ec);
  // A link in the file's place stays a link: the new content goes to its target.
  return fs::write_file_atomic_through_link(persisted_file_, doc.dump(2));
}

std::optional<std::string> FileScopes::load() {
  // Read at start on the main thread: through a link only to a regular file
  // (one kept in a dotfiles folder), never with an open that could wait (a
  // FIFO), never without end (a link to a device). What cannot be used is
  // kept aside, as the next pick would write over it.
  auto read = fs::read_own_file(kPersistedScopeLogTarget, persisted_file_, kMaxPersistedScopeBytes);
  if (read.status == fs::RegularRead::Status::missing) return std::nullopt;
  if (read.status != fs::RegularRead::Status::ok)
    return fmt::format("cannot read {}: {}", persisted_file_.string(), read.error);
  std::vector<Entry> loaded;
  try {
    Json doc = parse_strict(read.content);
    for (const auto& e : doc.at("entries")) {
      std::string p = e.at("path").get<std::string>();
      std::string pattern = e.at("pattern").get<std::string>();
      if (pattern != "" && pattern != "*" && pattern != "**") continue;
      std::filesystem::path root(p);
      if (!root.is_absolute()) continue;
      loaded.push_back({resolve_path(root), pattern, p});
    }
  } catch (const std::exception&) {
    fs::keep_damaged_file(kPersistedScopeLogTarget, persisted_file_, "not a valid scope file");
    return fmt::format("{} is not a valid scope file", persisted_file_.string());
  }
  std::lock_guard lock(mu_);
  runtime_ = std::move(loaded);
  return std::nullopt;
}

}  // namespace host
