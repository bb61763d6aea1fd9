// The web view's downloads: WebKit would save each one silently into the
// Downloads (or home) folder. Here every download waits until the user has
// picked where it goes in the save dialog (or is cancelled), and the page
// learns how it ended through a DOM event.
//
// WebKit writes the download into a private temporary folder and the host
// then writes it to the pick itself: WebKit reports an unwritable destination
// only as a cancelled load, while our own write says why it failed, and a
// download that breaks off never leaves half a file at the user's pick.
#include <filesystem>

#include "host/async.hpp"
#include "host/crypto.hpp"
#include "host/downloads.hpp"
#include "host/fs_util.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/log.hpp"
#include "host/scopes.hpp"

namespace host::gtk {

namespace {

constexpr const char* kLog = "app_lib::host::downloads";

struct Pending {
  GtkApp* app;
  WebKitDownload* download;  // referenced until this record goes
  std::string suggested_name;
  std::optional<std::string> path;  // the user's pick
  std::filesystem::path temporary;  // where WebKit writes
  bool cancelled = false;           // by the user in the dialog, or refused
  bool failed = false;
  bool asking = false;    // the dialog is open: it still holds this record
  bool finished = false;  // WebKit is done with the download
  std::optional<std::string> refusal;  // why it was refused without asking
};

std::filesystem::path temporary_folder(GtkApp& app) { return app.dirs().cache / "downloads"; }

void report(WebKitDownload* download, const DownloadReport& r) {
  WebKitWebView* view = webkit_download_get_web_view(download);
  if (!view) return;
  std::string script = download_event_script(r);
  webkit_web_view_evaluate_javascript(view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

void release(Pending* p) {
  g_signal_handlers_disconnect_by_data(p->download, p);
  g_object_unref(p->download);
  delete p;
}

void refuse(Pending* p, std::string why) {
  p->cancelled = true;
  p->refusal = std::move(why);
  webkit_download_cancel(p->download);
}

// Main thread: the user answered the dialog.
void destination_chosen(Pending* p, std::optional<std::string> path) {
  p->asking = false;
  if (p->finished) return release(p);  // ended meanwhile (the page went away)
  if (!path) {
    p->cancelled = true;
    webkit_download_cancel(p->download);
    return;
  }
  // The report carries the path to the page as JSON text: a pick that is
  // not UTF-8 (or leads to such a path) is refused, and nothing is written.
  if (auto err = path_not_utf8_error(*path)) {
    log::warn(kLog, "a download was refused: {}", *err);
    return refuse(p, "Could not save " + p->suggested_name + ": " + *err);
  }
  p->path = *path;
  auto folder = temporary_folder(*p->app);
  if (auto ec = fs::create_private_directories(folder, folder))
    return refuse(p, "Could not save " + p->suggested_name + ": " + ec.message());
  std::error_code ec;  // one made by an earlier build at the usual mode
  std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
  p->temporary = folder / (crypto::base64url(crypto::random_bytes(12)) + ".part");
  webkit_download_set_allow_overwrite(p->download, TRUE);
  webkit_download_set_destination(p->download, p->temporary.c_str());
}

gboolean on_decide_destination(WebKitDownload*, char* suggested, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  p->suggested_name = download_file_name(suggested ? suggested : "");
  auto handler = p->app->download_handler();
  if (!handler) {
    refuse(p, "Downloads are not available in this window");
    return TRUE;
  }
  // Answered later, from the dialog: the download waits until then.
  p->asking = true;
  handler->choose_destination(p->suggested_name,
                              [p](std::optional<std::string> path) { destination_chosen(p, std::move(path)); });
  return TRUE;
}

void on_failed(WebKitDownload* download, GError* error, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  p->failed = true;
  if (!p->temporary.empty()) {
    std::error_code ec;
    std::filesystem::remove(p->temporary, ec);
  }
  if (p->refusal) return report(download, {DownloadState::Failed, p->suggested_name, p->path, p->refusal});
  if (p->cancelled) return report(download, {DownloadState::Cancelled, p->suggested_name, std::nullopt, std::nullopt});
  std::string why = error && error->message ? error->message : "unknown error";
  log::warn(kLog, "a download failed: {}", why);
  report(download, {DownloadState::Failed, p->suggested_name, p->path, "Could not save " + p->suggested_name + ": " + why});
}

void on_finished(WebKitDownload* download, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  p->finished = true;
  if (p->failed || !p->path) {
    if (!p->asking) release(p);
    return;
  }
  // Written off the main thread: a large file must not freeze the window.
  g_signal_handlers_disconnect_by_data(download, p);
  spawn_blocking([p] {
    auto err = place_download(p->temporary, *p->path);
    run_on_main([p, err] {
      if (err) {
        log::warn(kLog, "a download could not be written: {}", *err);
        report(p->download, {DownloadState::Failed, p->suggested_name, p->path, "Could not save " + p->suggested_name + ": " + *err});
      } else {
        report(p->download, {DownloadState::Saved, p->suggested_name, p->path, std::nullopt});
      }
      g_object_unref(p->download);
      delete p;
    });
  });
}

void on_download_started(WebKitNetworkSession*, WebKitDownload* download, gpointer data) {
  auto* p = new Pending{static_cast<GtkApp*>(data), download};
  g_object_ref(download);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), p);
  g_signal_connect(download, "failed", G_CALLBACK(on_failed), p);
  g_signal_connect(download, "finished", G_CALLBACK(on_finished), p);
}

}  // namespace

void install_download_handling(GtkApp& app, WebKitNetworkSession* session) {
  // Leftovers of a run that ended while downloading.
  std::error_code ec;
  std::filesystem::remove_all(temporary_folder(app), ec);
  g_signal_connect(session, "download-started", G_CALLBACK(on_download_started), &app);
}

}  // namespace host::gtk
