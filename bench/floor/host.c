// The floor of the window comparison (bench/floor.sh): a bare GTK 4 +
// WebKitGTK 6.0 program with nothing on top. One window with one web view,
// a small page served from memory through a custom scheme, and a message
// handler with replies, answered on the main thread:
//   {cmd: "ping"}  -> {"ok": true}
//   {cmd: "bigs"}  -> a page of 20 items of about 1 KB each as one JSON text,
//                     which the page parses (as our program answers)
// It loads the page before presenting the window, as our program does, and
// runs until its window is closed or it is stopped.
//
//   floor-host [idle]        (built by bench/floor.sh; never part of the program)
#include <string.h>
#include <webkit/webkit.h>

static const char index_html[] =
    "<!doctype html>\n"
    "<html><head><meta charset=\"utf-8\"><title>floor</title></head>\n"
    "<body><h1>floor</h1><p id=\"state\"></p>\n"
    "<script src=\"app.js\"></script></body></html>\n";

// One call at start, as our page's first command.
static const char app_js[] =
    "window.webkit.messageHandlers.ipc.postMessage({ cmd: 'ping' })\n"
    "  .then(() => { document.getElementById('state').textContent = 'answered'; });\n";

static GBytes* page_of_items(size_t arg_bytes) {
  GString* s = g_string_sized_new(20 * 1024);
  g_string_append_printf(s, "{\"argBytes\":%zu,\"items\":[", arg_bytes);
  for (int i = 0; i < 20; i++) {
    g_string_append_printf(s, "%s{\"id\":\"item-%d\",\"title\":\"Item %d\",\"updatedAt\":%d,\"snippet\":\"",
                           i ? "," : "", i, i, 1700000000 + i);
    for (int k = 0; k < 920; k++) g_string_append_c(s, (char)('a' + i % 26));
    g_string_append(s, "\"}");
  }
  g_string_append(s, "]}");
  return g_string_free_to_bytes(s);
}

static void serve(WebKitURISchemeRequest* request, const char* body, const char* type) {
  GInputStream* stream = g_memory_input_stream_new_from_data(body, (gssize)strlen(body), NULL);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, (gint64)strlen(body));
  webkit_uri_scheme_response_set_content_type(response, type);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

static void on_scheme(WebKitURISchemeRequest* request, gpointer data) {
  (void)data;
  const char* path = webkit_uri_scheme_request_get_path(request);
  if (!strcmp(path, "/") || !strcmp(path, "/index.html")) {
    serve(request, index_html, "text/html");
  } else if (!strcmp(path, "/app.js")) {
    serve(request, app_js, "text/javascript");
  } else {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "not found");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
  }
}

static gboolean on_message(WebKitUserContentManager* manager, JSCValue* message, WebKitScriptMessageReply* reply,
                           gpointer data) {
  (void)manager;
  (void)data;
  JSCContext* context = jsc_value_get_context(message);
  JSCValue* cmd_value = jsc_value_object_get_property(message, "cmd");
  char* cmd = jsc_value_to_string(cmd_value);
  if (!strcmp(cmd, "ping")) {
    JSCValue* answer = jsc_value_new_from_json(context, "{\"ok\":true}");
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
  } else if (!strcmp(cmd, "bigs")) {
    char* arg = jsc_value_to_json(message, 0);
    GBytes* page = page_of_items(arg ? strlen(arg) : 0);
    g_free(arg);
    JSCValue* answer = jsc_value_new_string_from_bytes(context, page);
    webkit_script_message_reply_return_value(reply, answer);
    g_object_unref(answer);
    g_bytes_unref(page);
  } else {
    webkit_script_message_reply_return_error_message(reply, "unknown command");
  }
  g_free(cmd);
  g_object_unref(cmd_value);
  return TRUE;
}

int main(int argc, char** argv) {
  (void)argc;
  (void)argv;
  gtk_init();

  WebKitWebContext* context = webkit_web_context_new();
  webkit_web_context_register_uri_scheme(context, "floor", on_scheme, NULL, NULL);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, "floor");
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "floor");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::ipc", G_CALLBACK(on_message), NULL);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, "ipc", NULL);

  WebKitWebView* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, NULL));
  GMainLoop* loop = g_main_loop_new(NULL, FALSE);
  GtkWidget* window = gtk_window_new();
  gtk_window_set_title(GTK_WINDOW(window), "floor");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(view));
  g_signal_connect_swapped(window, "destroy", G_CALLBACK(g_main_loop_quit), loop);

  webkit_web_view_load_uri(view, "floor://localhost/index.html");
  gtk_window_present(GTK_WINDOW(window));
  g_main_loop_run(loop);
  return 0;
}
