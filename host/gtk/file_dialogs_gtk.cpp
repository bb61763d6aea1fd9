// Open and save choosers through GtkFileChooserNative (the portal when one
// runs, GTK's own dialog otherwise), modal over the application's window.
#include <gtk/gtk.h>

#include "host/file_dialogs.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/log.hpp"

namespace host::gtk {

namespace {

// Walks GTK's toplevel list and returns the window the loop settles on, or null when none exist,
// in which case the chooser opens without a parent. Each item's extra reference is dropped at
// once, since the toplevel list still holds the window.
GtkWindow* parent_window() {
  GListModel* toplevels = gtk_window_get_toplevels();
  GtkWindow* found = nullptr;
  for (guint i = 0; i < g_list_model_get_n_items(toplevels) && !found; ++i) {
    auto* w = GTK_WINDOW(g_list_model_get_item(toplevels, i));
    if (gtk_window_is_active(w) || i == 0) found = w;
    g_object_unref(w);
  }
  return found;
}

// Heap record handed to the response handler; on_response deletes it.
struct Pending {
  FileDialogDone done;
  bool multiple = false;
};

// Returns "" for a file with no local path, such as a remote location; on_response drops those
// picks.
std::string path_of(GFile* file) {
  char* p = g_file_get_path(file);
  std::string out = p ? p : "";
  g_free(p);
  return out;
}

// Any response other than accept, or an accept in which no file has a local path, hands on an
// empty optional, meaning nothing was picked. The record is freed and the dialog destroyed and
// released before the callback runs.
void on_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* pending = static_cast<Pending*>(data);
  std::optional<std::vector<std::string>> picked;
  if (response == GTK_RESPONSE_ACCEPT) {
    std::vector<std::string> paths;
    GListModel* files = gtk_file_chooser_get_files(GTK_FILE_CHOOSER(dialog));
    for (guint i = 0; i < g_list_model_get_n_items(files); ++i) {
      auto* f = G_FILE(g_list_model_get_item(files, i));
      if (auto p = path_of(f); !p.empty()) paths.push_back(std::move(p));
      g_object_unref(f);
    }
    g_object_unref(files);
    if (!paths.empty()) picked = std::move(paths);
  }
  auto done = std::move(pending->done);
  delete pending;
  gtk_native_dialog_destroy(dialog);
  // Drops the reference from gtk_file_chooser_native_new; native dialogs are not widgets, so
  // nothing else owns it.
  g_object_unref(dialog);
  // A throw must not leave a GTK signal handler: it would end the program
  // on whatever the user picked.
  try {
    if (done) done(std::move(picked));
  } catch (const std::exception& e) {
    log::error("app_lib::host::file_dialogs", "Failed to hand on the pick of a file dialog: {}", e.what());
  }
}

// A default path naming an existing folder opens there. For save, a path such as
// "/home/u/notes.txt" opens /home/u and suggests "notes.txt", while a bare "notes.txt" only sets
// the name. For open, the file is preselected.
void apply(GtkFileChooser* chooser, const FileDialogOptions& o, bool save) {
  for (const auto& f : o.filters) {
    GtkFileFilter* filter = make_file_filter(f);
    gtk_file_chooser_add_filter(chooser, filter);
    g_object_unref(filter);
  }
  if (o.default_path.empty()) return;
  GFile* file = g_file_new_for_path(o.default_path.c_str());
  // A path that does not exist is not reported as a directory, so it takes the file branches.
  if (g_file_query_file_type(file, G_FILE_QUERY_INFO_NONE, nullptr) == G_FILE_TYPE_DIRECTORY) {
    gtk_file_chooser_set_current_folder(chooser, file, nullptr);
  } else if (save) {
    GFile* parent = g_file_get_parent(file);
    if (parent && o.default_path.find('/') != std::string::npos) {
      gtk_file_chooser_set_current_folder(chooser, parent, nullptr);
    }
    if (parent) g_object_unref(parent);
    char* base = g_file_get_basename(file);
    gtk_file_chooser_set_current_name(chooser, base);
    g_free(base);
  } else {
    gtk_file_chooser_set_file(chooser, file, nullptr);
  }
  g_object_unref(file);
}

class GtkFileDialogs : public FileDialogs {
 public:
  void open(const FileDialogOptions& o, FileDialogDone done) override {
    show(o, o.directory ? GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER : GTK_FILE_CHOOSER_ACTION_OPEN, std::move(done));
  }
  void save(const FileDialogOptions& o, FileDialogDone done) override {
    show(o, GTK_FILE_CHOOSER_ACTION_SAVE, std::move(done));
  }

 private:
  static void show(const FileDialogOptions& o, GtkFileChooserAction action, FileDialogDone done) {
    bool save = action == GTK_FILE_CHOOSER_ACTION_SAVE;
    // An empty title falls back to a generic one for the action.
    const char* title = !o.title.empty() ? o.title.c_str() : save ? "Save File" : "Open File";
    GtkFileChooserNative* dialog =
        gtk_file_chooser_native_new(title, parent_window(), action, save ? "_Save" : "_Open", "_Cancel");
    gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
    // Multiple selection applies only to open; a save chooser always returns one path.
    gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), !save && o.multiple);
    apply(GTK_FILE_CHOOSER(dialog), o, save);
    // Ownership of the record passes to the response signal, which frees it on the dialog's single
    // response.
    auto* pending = new Pending{std::move(done), o.multiple};
    g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
    gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
  }
};

}  // namespace

// Empty extensions are skipped; other entries become case-insensitive suffixes. For example,
// {"png", "*"} adds the suffix png and the pattern "*". The new filter carries one reference,
// which apply drops after adding it to the chooser.
GtkFileFilter* make_file_filter(const FileFilter& f) {
  GtkFileFilter* filter = gtk_file_filter_new();
  gtk_file_filter_set_name(filter, f.name.c_str());
  for (const auto& ext : f.extensions) {
    if (ext.empty()) continue;
    // "*" means every file; as an extension it would become "*.*" and hide
    // names without a dot. Suffixes match in any case: "Plan.PNG" is a png.
    if (ext == "*") gtk_file_filter_add_pattern(filter, "*");
    else gtk_file_filter_add_suffix(filter, ext.c_str());
  }
  return filter;
}

// Each call returns a new chooser front end; it keeps no state between dialogs.
std::shared_ptr<FileDialogs> make_file_dialogs() { return std::make_shared<GtkFileDialogs>(); }

}  // namespace host::gtk
