// The updater: asks the update service for a newer signed release, downloads
// it, verifies its minisign signature and replaces the installed executable.
//
// The service is asked with GET on the configured endpoint after filling in
// {{target}} ("linux"), {{arch}} ("x86_64") and {{current_version}}. It
// answers 204 when there is nothing newer, or 200 with a release manifest:
//   {"version": "0.2.0",                        semantic version of the release
//    "url": "https://.../quillvane-0.2.0",       the new executable (HTTPS)
//    "signature": "<minisign signature>",        the .minisig file text, or its base64
//    "notes": "...", "pub_date": "..."}          optional, not used
// A manifest whose version is not newer than the running one means no update.
//
// Nothing the service sends is trusted to be small: the answer to the check
// and the download each have a size limit and are abandoned the moment they
// pass it, the download goes to a file beside the executable rather than
// into memory, and a version too long to be real is refused.
#pragma once
#include "host/semver.hpp"
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "host/app_context.hpp"
#include "host/async.hpp"
#include "src/update/minisign.hpp"

namespace quillvane::update {

inline constexpr const char* kTarget = "linux";
inline constexpr const char* kArch = "x86_64";

struct Release {
  std::string version;
  std::string url;
  std::string signature;
};

struct CheckOutcome {
  enum class Kind { UpToDate, Available, Failed } kind = Kind::UpToDate;
  Release release;    // when Available
  std::string error;  // when Failed
};

struct UpdaterOptions {
  // The executable that an installation replaces (the running program's own
  // file unless a test says otherwise).
  std::filesystem::path install_path;
  // The tree that belongs to the system's package manager (see system_managed).
  std::filesystem::path system_prefix = "/usr";
  std::chrono::milliseconds check_timeout{30000};
  // Overall limit of the download; a stalled one ends sooner by the
  // low-speed limit below.
  std::chrono::milliseconds download_timeout{600000};
  // A download slower than this many bytes per second for download_slow_time
  // is abandoned.
  long download_min_speed = 1024;
  std::chrono::seconds download_slow_time{30};
  // A real manifest is a few hundred bytes, a real executable some tens of MiB.
  std::uint64_t max_check_answer_bytes = std::uint64_t(1) << 20;
  std::uint64_t max_release_bytes = std::uint64_t(512) << 20;
};

// The longest version text taken from the service; a real one is a few
// characters ("0.2.0", "1.0.0-beta.2+build.7").
inline constexpr std::size_t kMaxVersionLength = 64;

// A semantic version, compared by precedence (build metadata ignored).
using Version = host::SemanticVersion;
inline std::optional<Version> parse_version(std::string_view text) { return host::parse_semver(text); }
inline int compare_versions(const Version& a, const Version& b) { return host::compare_semver(a, b); }  // <0, 0, >0

// "{{target}}" etc. replaced in every place they occur.
std::string fill_endpoint(std::string endpoint, std::string_view current_version);

// The path of the running executable.
std::filesystem::path current_executable();

class Updater {
 public:
  // Refuses settings it cannot use: no endpoint, an endpoint that is not
  // HTTPS, a missing or unreadable public key, an unreadable version.
  static std::variant<Updater, std::string> build(const host::UpdaterSettings& settings,
                                                  const std::string& current_version, UpdaterOptions options);

  host::Async<CheckOutcome> check() const;

  // Downloads the release into a temporary file beside the executable, calls
  // `downloaded` once all bytes are in, verifies the signature from that file
  // and only then renames it over the executable. Returns the failure, if
  // any, and logs it; the temporary file never outlives the call. A copy
  // managed by the system is neither downloaded for nor replaced.
  host::Async<std::optional<std::string>> download_and_install(const Release& release,
                                                               std::function<void()> downloaded) const;

 private:
  Updater() = default;
  std::vector<std::string> endpoints_;
  MinisignPublicKey key_;
  std::string current_version_;
  Version current_;
  UpdaterOptions options_;
};

// Why the copy at `executable` is the system package manager's to update,
// or nullopt when this program may replace it itself. A file under
// `system_prefix` (the distribution's /usr, not /usr/local) came from a
// package: replacing it would leave the package database describing a file
// it no longer holds, even for a user who could write there. A folder the
// user cannot write (nor make a file in) rules the replacement out as well.
std::optional<std::string> system_managed(const std::filesystem::path& executable,
                                          const std::filesystem::path& system_prefix = "/usr");

// Renames `downloaded` (a complete file in `target`'s folder) over `target`,
// so the old executable stays whole until the new one is in place. Gives it
// `target`'s permission bits (or 0755 for a new file). Returns the failure,
// if any; `downloaded` is then left for the caller to remove.
std::optional<std::string> install_executable(const std::filesystem::path& target,
                                              const std::filesystem::path& downloaded);

}  // namespace quillvane::update
