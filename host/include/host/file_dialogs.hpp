// Open and save file choosers for the interface's dialog facility. The GTK
// implementation lives in host/gtk; calls are made on the main thread and
// answer through `done` (also on the main thread).
#pragma once
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace host {

struct FileFilter {
  std::string name;
  std::vector<std::string> extensions;  // without the dot: "png"
};

struct FileDialogOptions {
  std::string title;
  std::string default_path;  // a folder, or a file name / path to suggest
  std::vector<FileFilter> filters;
  bool multiple = false;   // open only
  bool directory = false;  // open only: pick folders
};

// The picked paths (absolute); nullopt when the user cancelled.
using FileDialogDone = std::function<void(std::optional<std::vector<std::string>>)>;

class FileDialogs {
 public:
  virtual ~FileDialogs() = default;
  virtual void open(const FileDialogOptions& options, FileDialogDone done) = 0;
  virtual void save(const FileDialogOptions& options, FileDialogDone done) = 0;
};

namespace gtk {
// File choosers over the application's active window.
std::shared_ptr<FileDialogs> make_file_dialogs();
}  // namespace gtk

}  // namespace host
