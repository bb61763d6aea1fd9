// Downloads the page starts (a link with a download name, a blob: or data:
// address): the host never saves one on its own. The platform backend asks
// the installed handler where to save each one, lets the web view write it
// there, and tells the page how it ended with a DOM event on `window`.
#pragma once
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "host/json.hpp"

namespace host {

// The page's event: `window.dispatchEvent(new CustomEvent(kDownloadEvent, {detail}))`.
inline constexpr const char* kDownloadEvent = "quillvane-download";

enum class DownloadState { Saved, Cancelled, Failed };

struct DownloadReport {
  DownloadState state = DownloadState::Failed;
  std::string suggested_name;
  std::optional<std::string> path;     // where it was (to be) saved
  std::optional<std::string> message;  // why it failed
};

// {state: "saved"|"cancelled"|"failed", suggestedName, path?, message?}
Json download_report_json(const DownloadReport& report);
// The script that dispatches the event in the page (pure ASCII).
std::string download_event_script(const DownloadReport& report);

// The name offered in the save dialog: the last component of what the page
// or server suggested, "download" when nothing usable is left.
std::string download_file_name(const std::string& suggested);

// Moves a finished download from the web view's temporary file `from` to
// the user's pick `to` (created or replaced), and removes `from` whatever
// happens. Returns the reason it could not be written ("failed to write
// <to>: <system error>"), or nullopt.
std::optional<std::string> place_download(const std::filesystem::path& from, const std::filesystem::path& to);

class DownloadHandler {
 public:
  virtual ~DownloadHandler() = default;
  // Main thread. Asks where to save a download suggested as `file_name`;
  // `done` (main thread) gets the absolute path, or nullopt when the user
  // cancelled. A path given here may be written by the file operations too.
  virtual void choose_destination(const std::string& file_name,
                                  std::function<void(std::optional<std::string>)> done) = 0;
};

}  // namespace host
