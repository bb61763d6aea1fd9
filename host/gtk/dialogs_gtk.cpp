// Native modal message dialogs (GtkMessageDialog: GTK 4.8 has no newer one).
#include <future>

#include "host/async.hpp"
#include "host/gtk/gtk_host.hpp"

namespace host::gtk {

namespace {

// Info, and any value outside the listed cases, maps to the plain information style.
GtkMessageType message_type(MessageKind kind) {
  switch (kind) {
    case MessageKind::Warning: return GTK_MESSAGE_WARNING;
    case MessageKind::Error: return GTK_MESSAGE_ERROR;
    case MessageKind::Info: break;
  }
  return GTK_MESSAGE_INFO;
}

// Heap record linking one dialog's response signal to its caller; on_response deletes it.
struct Pending {
  std::function<void(int)> done;
  int cancel_index;
};

// Button responses are the indices given in choose_async, so they are 0 or more. GTK's negative
// responses, such as closing the window, map to the cancel index. The callback is moved out and
// the record freed before the dialog is destroyed, so `done` runs last.
void on_response(GtkDialog* dialog, int response, gpointer data) {
  auto* p = static_cast<Pending*>(data);
  int index = response >= 0 ? response : p->cancel_index;
  auto done = std::move(p->done);
  delete p;
  gtk_window_destroy(GTK_WINDOW(dialog));
  if (done) done(index);
}

}  // namespace

void GtkDialogs::choose_async(const std::string& title, const std::string& text, MessageKind kind,
                              std::vector<std::string> buttons, int cancel_index, std::function<void(int)> done) {
  GtkWindow* parent = app_.main_gtk_window();
  GtkWidget* dialog = gtk_message_dialog_new(parent, GtkDialogFlags(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             message_type(kind), GTK_BUTTONS_NONE, "%s", title.c_str());
  if (!text.empty()) gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), title.c_str());
  for (std::size_t i = 0; i < buttons.size(); ++i) gtk_dialog_add_button(GTK_DIALOG(dialog), buttons[i].c_str(), int(i));
  // Enter picks the first button, e.g. "Ok" in message or the ok label in ask.
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), 0);
  auto* pending = new Pending{std::move(done), cancel_index};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), pending);
  gtk_window_present(GTK_WINDOW(dialog));
}

int GtkDialogs::choose_blocking(const std::string& title, const std::string& text, MessageKind kind,
                                std::vector<std::string> buttons, int cancel_index) {
  if (is_main_thread()) {
    // On the main thread (also while the start-up hook blocks it) a nested
    // loop keeps the window and the dialog alive until it is answered.
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    int index = cancel_index;
    // Capturing the local by reference holds because g_main_loop_run below does not return until
    // this callback has quit the loop.
    choose_async(title, text, kind, std::move(buttons), cancel_index, [&index, loop](int i) {
      index = i;
      g_main_loop_quit(loop);
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    return index;
  }
  // From a worker: the main thread shows it; this thread waits for the answer.
  auto chosen = std::make_shared<std::promise<int>>();
  auto result = chosen->get_future();
  run_on_main([this, title, text, kind, buttons = std::move(buttons), cancel_index, chosen]() mutable {
    choose_async(title, text, kind, std::move(buttons), cancel_index, [chosen](int i) { chosen->set_value(i); });
  });
  // Blocks this worker until the dialog's callback sets the value.
  return result.get();
}

void GtkDialogs::message(const std::string& title, const std::string& text, MessageKind kind) {
  choose_blocking(title, text, kind, {"Ok"}, 0);
}

bool GtkDialogs::ask(const std::string& title, const std::string& text, const std::string& ok_label,
                     const std::string& cancel_label, MessageKind kind) {
  // The ok button is index 0 and cancel is 1, so dismissing the dialog counts as cancel and
  // returns false.
  return choose_blocking(title, text, kind, {ok_label, cancel_label}, 1) == 0;
}

}  // namespace host::gtk
