/*
 * Finds, downloads, verifies and installs a newer release of the executable. Updater::build
 * validates the settings once and stores the endpoints, key, version and options. check asks each
 * endpoint in turn for a JSON release manifest and stops at the first usable answer.
 * download_and_install streams that release into a DownloadFile beside the executable, checks it
 * with verify_file and renames it over the target with install_executable. Failures are returned
 * as text and logged, not thrown, and the temporary file is removed unless it was installed.
 */
#include "src/update/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include <fmt/format.h>

#include "host/http_client.hpp"
#include "host/json.hpp"
#include "host/log.hpp"

namespace quillvane::update {

namespace {

constexpr const char* kLogTarget = "app_lib::update";

bool is_https(std::string_view url) {
  if (url.size() < 8) return false;
  std::string scheme;
  for (char c : url.substr(0, 8)) scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "https://" && url.size() > 8;
}

}  // namespace

std::string fill_endpoint(std::string endpoint, std::string_view current_version) {
  auto replace = [&](std::string_view from, std::string_view to) {
    // The search resumes after each inserted value, so a replacement that itself contains a
    // placeholder is not expanded again; "v={{current_version}}" with "1.2.0" gives "v=1.2.0".
    for (auto at = endpoint.find(from); at != std::string::npos; at = endpoint.find(from, at + to.size()))
      endpoint.replace(at, from.size(), to);
  };
  replace("{{target}}", kTarget);
  replace("{{arch}}", kArch);
  replace("{{current_version}}", current_version);
  return endpoint;
}

std::filesystem::path current_executable() {
  std::error_code ec;
  // Any error, such as a system without /proc, is absorbed by the error code and yields an empty
  // path, which install_executable later refuses.
  return std::filesystem::read_symlink("/proc/self/exe", ec);
}

std::variant<Updater, std::string> Updater::build(const host::UpdaterSettings& settings,
                                                  const std::string& current_version, UpdaterOptions options) {
  if (settings.endpoints.empty()) return std::string("no update endpoint is configured");
  // Every endpoint must be HTTPS; a single plain-HTTP one fails the whole build.
  for (const auto& e : settings.endpoints)
    if (!is_https(e)) return fmt::format("the update endpoint {} is not HTTPS", e);
  auto key = parse_public_key(settings.pubkey);
  if (!key) return std::string("the updater public key is missing or unreadable");
  auto current = parse_version(current_version);
  if (!current) return fmt::format("the application version {} is not a semantic version", current_version);
  if (options.install_path.empty()) options.install_path = current_executable();
  Updater u;
  u.endpoints_ = settings.endpoints;
  u.key_ = *key;
  u.current_version_ = current_version;
  u.current_ = *current;
  u.options_ = std::move(options);
  return u;
}

host::Async<CheckOutcome> Updater::check() const {
  // Each failing endpoint overwrites error, so the failure returned names the last endpoint's
  // problem.
  CheckOutcome failed{CheckOutcome::Kind::Failed, {}, "no update endpoint answered"};
  for (const auto& endpoint : endpoints_) {
    host::http::Request req;
    req.url = fill_endpoint(endpoint, current_version_);
    req.headers = {{"Accept", "application/json"}};
    req.total_timeout = options_.check_timeout;
    req.max_body_bytes = options_.max_check_answer_bytes;
    auto result = co_await host::http::send(std::move(req));
    // Without a response the transfer failed or the answer exceeded max_body_bytes; either way the
    // next endpoint is tried.
    if (!result.response) {
      failed.error = result.too_large ? fmt::format("the update service's answer is larger than {} bytes",
                                                    options_.max_check_answer_bytes)
                                      : fmt::format("could not reach the update service: {}", result.error);
      continue;
    }
    const auto& res = *result.response;
    // A 204 ends the search with a default CheckOutcome, and the remaining endpoints are not
    // asked.
    if (res.status == 204) co_return CheckOutcome{};
    if (res.status != 200) {
      failed.error = fmt::format("the update service answered with status {}", res.status);
      continue;
    }
    try {
      // Missing fields or wrong types throw from at or get and land in the catch below, just as a
      // parse error does.
      host::Json m = host::parse_strict(res.body);
      Release r{m.at("version").get<std::string>(), m.at("url").get<std::string>(),
                m.at("signature").get<std::string>()};
      // The version is shown in a dialog: one too long to be real is refused
      // before it reaches one, and only its beginning is quoted.
      if (r.version.size() > kMaxVersionLength) {
        failed.error = fmt::format("the update service named a version longer than {} characters: {}",
                                   kMaxVersionLength, host::log::cut(r.version, 32));
        continue;
      }
      auto v = parse_version(r.version);
      if (!v) {
        failed.error = fmt::format("the update service named an invalid version {}", r.version);
        continue;
      }
      if (!is_https(r.url)) {
        failed.error = "the release is not offered over HTTPS";
        continue;
      }
      // An offered version equal to or older than the current one ends the check with a default
      // outcome, not as a failure.
      if (compare_versions(*v, current_) <= 0) co_return CheckOutcome{};
      co_return CheckOutcome{CheckOutcome::Kind::Available, std::move(r), {}};
    } catch (const std::exception&) {
      failed.error = "the update service's answer is not a valid release manifest";
    }
  }
  host::log::error(kLogTarget, "Update check failed: {}", failed.error);
  co_return failed;
}

std::optional<std::string> system_managed(const std::filesystem::path& executable,
                                          const std::filesystem::path& system_prefix) {
  auto managed = [&] {
    return fmt::format("{} is managed by the system's package manager; the update is left to it",
                       executable.string());
  };
  // Both paths are normalized lexically only; symlinks are not resolved, so a link counts by its
  // own location.
  auto path = executable.lexically_normal();
  auto prefix = system_prefix.lexically_normal();
  auto local = (prefix / "local").lexically_normal();
  auto under = [&](const std::filesystem::path& root) {
    auto rel = path.lexically_relative(root);
    // A path is under root when the relative path is non-empty, does not climb with "..", and is
    // not root itself.
    return !rel.empty() && *rel.begin() != ".." && rel != ".";
  };
  // With prefix /usr, /usr/bin/quillvane is managed, while /usr/local/bin/quillvane and
  // /opt/quillvane go on to the writability test.
  if (!prefix.empty() && under(prefix) && !under(local)) return managed();
  // The new file is written beside the old one and renamed over it.
  auto dir = path.parent_path();
  // Write and search permission on the directory are needed to create the temporary file and
  // rename it; without them the executable is treated as managed too.
  if (dir.empty() || ::access(dir.c_str(), W_OK | X_OK) != 0) return managed();
  return std::nullopt;
}

namespace {

// The download's file beside the executable: created there so that the
// final rename stays on one file system, owner-only until it is installed,
// and removed when the download is not installed, whatever the reason.
class DownloadFile {
 public:
  explicit DownloadFile(const std::filesystem::path& target) {
    // mkostemp fills in the six X's in place and creates the file exclusively with owner-only
    // permissions.
    std::string pattern = (target.parent_path() / ".quillvane-update-XXXXXX").string();
    fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd_ < 0) error_ = std::strerror(errno);
    else path_ = pattern;
  }
  ~DownloadFile() {
    // Unlinks unless release() has cleared the path, so an abandoned download does not stay beside
    // the executable.
    if (fd_ >= 0) ::close(fd_);
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  DownloadFile(const DownloadFile&) = delete;
  DownloadFile& operator=(const DownloadFile&) = delete;

  bool ok() const { return fd_ >= 0; }
  const std::string& error() const { return error_; }
  const std::filesystem::path& path() const { return path_; }

  bool write(std::string_view bytes) {
    while (!bytes.empty()) {
      ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        error_ = std::strerror(errno);
        return false;
      }
      bytes.remove_prefix(std::size_t(n));
    }
    return true;
  }
  // Flushed to disk and closed: complete before anyone reads or renames it.
  bool finish() {
    // fd_ is cleared on either outcome so that the destructor does not close it again.
    if (::fsync(fd_) != 0 || ::close(fd_) != 0) {
      error_ = std::strerror(errno);
      fd_ = -1;
      return false;
    }
    fd_ = -1;
    return true;
  }
  // Installed: no longer ours to remove.
  void release() { path_.clear(); }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
  std::string error_;
};

}  // namespace

host::Async<std::optional<std::string>> Updater::download_and_install(const Release& release,
                                                                      std::function<void()> downloaded) const {
  // Checked before any download, so a package-managed install costs no traffic; the reason is
  // returned as a failure but logged only as a warning.
  if (auto managed = system_managed(options_.install_path, options_.system_prefix)) {
    host::log::warn(kLogTarget, "Not installing version {}: {}", release.version, *managed);
    co_return managed;
  }
  auto failed = [&](std::string why) -> std::optional<std::string> {
    host::log::error(kLogTarget, "Update to version {} not installed: {}", release.version, why);
    return why;
  };
  // Lives in this frame, which outlasts the transfer: it is gone (and the
  // file with it) by the time this returns.
  DownloadFile file(options_.install_path);
  if (!file.ok()) co_return failed(fmt::format("cannot create the download beside {}: {}",
                                                options_.install_path.string(), file.error()));

  host::http::Request req;
  req.url = release.url;
  req.total_timeout = options_.download_timeout;
  req.low_speed_bytes = options_.download_min_speed;
  req.low_speed_time = options_.download_slow_time;
  req.max_body_bytes = options_.max_release_bytes;
  // Bytes go straight to disk as they arrive; a failed write returns false, and the stopped branch
  // below reports that write error.
  req.on_body = [&file](std::string_view bytes) { return file.write(bytes); };
  auto result = co_await host::http::send(std::move(req));
  if (!result.response) {
    if (result.too_large)
      co_return failed(fmt::format("download failed: the release is larger than {} bytes", options_.max_release_bytes));
    if (result.stopped)
      co_return failed(fmt::format("download failed: cannot write {}: {}", file.path().string(), file.error()));
    co_return failed(fmt::format("download failed: {}", result.error));
  }
  // The status is checked only after the whole body has arrived, so the body of a non-200 answer
  // sits in the file and is removed with it.
  if (result.response->status != 200)
    co_return failed(fmt::format("download failed with status {}", result.response->status));
  // Flushed and closed before the callback and verification, so verify_file reads exactly the
  // bytes that will be renamed into place.
  if (!file.finish())
    co_return failed(fmt::format("download failed: cannot write {}: {}", file.path().string(), file.error()));
  if (downloaded) downloaded();
  if (auto err = verify_file(key_, file.path(), release.signature))
    co_return failed(fmt::format("signature verification failed: {}", *err));
  if (auto err = install_executable(options_.install_path, file.path())) co_return failed(*err);
  // Reached only after a successful rename; any earlier return leaves the file to the destructor,
  // which removes it.
  file.release();
  co_return std::nullopt;
}

std::optional<std::string> install_executable(const std::filesystem::path& target,
                                              const std::filesystem::path& downloaded) {
  if (target.empty()) return std::string("the installed executable is unknown");
  mode_t mode = 0755;
  struct stat st;
  // Without an existing target 0755 is used; otherwise the old file's permission bits, including
  // setuid, setgid and sticky (mask 07777), are carried over.
  if (::stat(target.c_str(), &st) == 0) mode = st.st_mode & 07777;
  // Set explicitly: the process umask must not narrow an executable's mode.
  if (::chmod(downloaded.c_str(), mode) != 0 || ::rename(downloaded.c_str(), target.c_str()) != 0)
    return fmt::format("cannot replace {}: {}", target.string(), std::strerror(errno));
  return std::nullopt;
}

}  // namespace quillvane::update
