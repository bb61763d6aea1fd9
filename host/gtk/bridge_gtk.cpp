// The message bridge: the page posts JSON text, the host reads it on the main
// thread, routes it to the application's command handler or to a facility,
// and answers exactly once, on the main thread, with one text the page's shim
// parses (bridge_message.hpp).
#include <jsc/jsc.h>

#include "host/async.hpp"
#include "host/crypto.hpp"
#include "host/gtk/bridge_message.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/log.hpp"
#include "host/src/asset_scheme.hpp"
#include "host/src/bridge_route.hpp"

namespace host::gtk {

namespace {

constexpr const char* kLog = "app_lib::host::bridge";

struct BridgeState {
  GtkApp* app;
  WebKitWebView* view;
  std::string label;
  std::string key;
};

// A reply that ends in the page. Only the WebKit reply object is kept (its
// reference count is safe on any thread); the answer is handed over on the
// main thread as plain text, so no JavaScript value or context is made, held
// or released here.
std::shared_ptr<Reply> make_reply(WebKitScriptMessageReply* reply) {
  webkit_script_message_reply_ref(reply);
  return std::make_shared<Reply>([reply](bool ok, std::string payload) {
    run_on_main([reply, answer = encode_answer(ok, std::move(payload))] {
      webkit_script_message_reply_return_error_message(reply, answer.c_str());
      webkit_script_message_reply_unref(reply);
    });
  });
}

void route(BridgeState& s, BridgeCall call, std::shared_ptr<Reply> reply) {
  GtkApp& app = *s.app;
  CommandMessage message{std::move(call.name), std::move(call.args), std::move(reply), &app, s.label,
                         asset_origin(app.context().config.asset_scheme)};
  route_call(app.facilities(), app.hooks().permission_check, app.hooks().command, std::move(message));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  auto& s = *static_cast<BridgeState*>(data);
  auto answer = make_reply(reply);
  // Only the page of our own origin may call; the navigation policy keeps the
  // main frame there, this guards against anything that slipped past it.
  const char* uri = webkit_web_view_get_uri(s.view);
  if (!uri || origin_of(uri) != asset_origin(s.app->context().config.asset_scheme)) {
    answer->reject("invalid message: the page is not the application's own");
    return TRUE;
  }
  if (!jsc_value_is_string(value)) {
    answer->reject("invalid message: expected JSON text");
    return TRUE;
  }
  char* raw = jsc_value_to_string(value);
  auto parsed = read_bridge_message(raw ? std::string_view(raw) : std::string_view(), s.key);
  g_free(raw);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    answer->reject(*error);
    return TRUE;
  }
  try {
    route(s, std::move(std::get<BridgeCall>(parsed)), answer);
  } catch (const std::exception& e) {
    // The detail (a path, an engine's words) stays in the log.
    log::error(kLog, "message handling failed: {}", e.what());
    answer->reject("internal error");
  } catch (...) {
    log::error(kLog, "message handling failed");
    answer->reject("internal error");
  }
  return TRUE;
}

}  // namespace

void install_bridge(GtkApp& app, WebKitUserContentManager* manager, WebKitWebView* view, const std::string& label) {
  std::string key = crypto::base64url(crypto::random_bytes(24));
  auto* state = new BridgeState{&app, view, label, key};
  std::string source = bridge_script(key);
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  g_signal_connect_data(manager, (std::string("script-message-with-reply-received::") + kBridgeHandler).c_str(),
                        G_CALLBACK(on_message), state,
                        [](gpointer p, GClosure*) { delete static_cast<BridgeState*>(p); }, GConnectFlags(0));
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kBridgeHandler, nullptr);
}

}  // namespace host::gtk
