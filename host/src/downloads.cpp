#include "host/downloads.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fmt/format.h>

namespace host {

Json download_report_json(const DownloadReport& r) {
  Json j = Json::object();
  switch (r.state) {
    case DownloadState::Saved: j["state"] = "saved"; break;
    case DownloadState::Cancelled: j["state"] = "cancelled"; break;
    case DownloadState::Failed: j["state"] = "failed"; break;
  }
  j["suggestedName"] = r.suggested_name;
  if (r.path) j["path"] = *r.path;
  if (r.message) j["message"] = *r.message;
  return j;
}

std::string download_event_script(const DownloadReport& r) {
  // ASCII-only JSON is a valid script literal whatever the path holds (bytes
  // that are not UTF-8 become U+FFFD instead of breaking the script).
  std::string detail = download_report_json(r).dump(-1, ' ', true, Json::error_handler_t::replace);
  return std::string("window.dispatchEvent(new CustomEvent(\"") + kDownloadEvent + "\", {detail: " + detail + "}));";
}

std::string download_file_name(const std::string& suggested) {
  std::string name = suggested;
  if (auto slash = name.find_last_of("/\\"); slash != std::string::npos) name = name.substr(slash + 1);
  // A name of control characters or dots alone names no file.
  bool usable = false;
  for (char c : name) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) return "download";
    if (c != '.' && c != ' ') usable = true;
  }
  return usable ? name : "download";
}

namespace {

std::string failed(const char* what, const std::filesystem::path& p) {
  return fmt::format("failed to {} {}: {}", what, p.string(), std::strerror(errno));
}

std::optional<std::string> copy_bytes(const std::filesystem::path& from, const std::filesystem::path& to) {
  int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return failed("read", from);
  // Regular files only, and the open never waits: a FIFO picked in the
  // dialog would otherwise hold a pool worker for good. Truncated only once
  // it is known to be a regular file.
  auto not_regular = [&] { return fmt::format("failed to write {}: not a regular file", to.string()); };
  struct stat st;
  int out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
  if (out < 0) {
    // A FIFO without a reader refuses a non-blocking open: say what it is.
    int open_errno = errno;
    bool special = ::stat(to.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode);
    errno = open_errno;
    auto err = special ? not_regular() : failed("write", to);
    ::close(in);
    return err;
  }
  std::optional<std::string> err;
  if (::fstat(out, &st) != 0) err = failed("write", to);
  else if (!S_ISREG(st.st_mode)) err = not_regular();
  else if (::fcntl(out, F_SETFL, ::fcntl(out, F_GETFL) & ~O_NONBLOCK) != 0 || ::ftruncate(out, 0) != 0)
    err = failed("write", to);
  char buf[65536];
  while (!err) {
    ssize_t n = ::read(in, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      err = failed("read", from);
      break;
    }
    if (n == 0) break;
    for (ssize_t done = 0; done < n && !err;) {
      ssize_t w = ::write(out, buf + done, std::size_t(n - done));
      if (w < 0 && errno == EINTR) continue;
      if (w < 0) err = failed("write", to);
      else done += w;
    }
  }
  ::close(in);
  if (::close(out) != 0 && !err) err = failed("write", to);
  return err;
}

}  // namespace

std::optional<std::string> place_download(const std::filesystem::path& from, const std::filesystem::path& to) {
  auto err = copy_bytes(from, to);
  std::error_code ec;
  std::filesystem::remove(from, ec);
  return err;
}

}  // namespace host
