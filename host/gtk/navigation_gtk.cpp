// Keeps the window on the application's own pages: addresses that leave the
// origin go to the default application (through GIO, never a shell), new
// windows are never opened in the view, and the page's alert and confirm
// boxes become native dialogs.
#include <set>

#include "host/gtk/gtk_host.hpp"
#include "host/log.hpp"
#include "host/src/asset_scheme.hpp"

namespace host::gtk {

namespace {

constexpr const char* kLog = "app_lib::host::navigation";

bool external_scheme(const std::string& scheme) {
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

// Documents a page may put in its own frames without a network address.
bool local_document(const std::string& uri) {
  std::string scheme = scheme_of(uri);
  return uri == "about:blank" || uri == "about:srcdoc" || scheme == "data" || scheme == "blob";
}

std::string request_uri(WebKitPolicyDecision* decision, WebKitNavigationAction** action_out) {
  auto* nav = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(nav);
  *action_out = action;
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  return uri ? uri : "";
}

gboolean on_decide(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
  const auto& app = *static_cast<GtkApp*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  WebKitNavigationAction* action = nullptr;
  std::string uri = request_uri(decision, &action);
  bool new_window = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
  if (!new_window && (origin_of(uri) == asset_origin(app.context().config.asset_scheme) || local_document(uri))) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  webkit_policy_decision_ignore(decision);
  // Only what the user asked for by a click leaves for the browser; a script
  // that moves the page elsewhere on its own just stays where it is.
  if (external_scheme(scheme_of(uri)) && webkit_navigation_action_is_user_gesture(action)) {
    open_externally(uri);
  } else {
    log::debug(kLog, "navigation kept in the application");
  }
  return TRUE;
}

// New web views are never made; the new-window policy above already sent
// the address to the default application.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) { return nullptr; }

gboolean on_script_dialog(WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) {
  auto& app = *static_cast<GtkApp*>(data);
  auto kind = webkit_script_dialog_get_dialog_type(dialog);
  if (kind != WEBKIT_SCRIPT_DIALOG_ALERT && kind != WEBKIT_SCRIPT_DIALOG_CONFIRM) return FALSE;
  const char* message = webkit_script_dialog_get_message(dialog);
  webkit_script_dialog_ref(dialog);
  auto& dialogs = static_cast<GtkDialogs&>(app.dialogs());
  std::vector<std::string> buttons =
      kind == WEBKIT_SCRIPT_DIALOG_ALERT ? std::vector<std::string>{"Ok"} : std::vector<std::string>{"Ok", "Cancel"};
  dialogs.choose_async(app.context().config.product_name, message ? message : "", MessageKind::Info,
                       std::move(buttons), kind == WEBKIT_SCRIPT_DIALOG_ALERT ? 0 : 1, [dialog, kind](int index) {
                         if (kind == WEBKIT_SCRIPT_DIALOG_CONFIRM)
                           webkit_script_dialog_confirm_set_confirmed(dialog, index == 0);
                         webkit_script_dialog_close(dialog);
                         webkit_script_dialog_unref(dialog);
                       });
  return TRUE;
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer) {
  log::error(kLog, "the page {} failed to load: {}", uri ? uri : "", error ? error->message : "unknown error");
  return FALSE;
}

}  // namespace

bool open_externally(const std::string& uri) {
  if (!external_scheme(scheme_of(uri))) return false;
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    log::warn(kLog, "cannot open an address in the default application: {}", error ? error->message : "unknown");
    if (error) g_error_free(error);
    return false;
  }
  return true;
}

void install_navigation_policy(GtkApp& app, WebKitWebView* view) {
  g_signal_connect(view, "decide-policy", G_CALLBACK(on_decide), &app);
  g_signal_connect(view, "create", G_CALLBACK(on_create), &app);
  g_signal_connect(view, "script-dialog", G_CALLBACK(on_script_dialog), &app);
  g_signal_connect(view, "load-failed", G_CALLBACK(on_load_failed), &app);
}

}  // namespace host::gtk
