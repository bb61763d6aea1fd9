// The asset scheme: answers the web view's requests from the embedded table.
#include <libsoup/soup.h>

#include <string>

#include "host/async.hpp"
#include "host/gtk/gtk_host.hpp"
#include "host/log.hpp"
#include "host/src/asset_scheme.hpp"

namespace host::gtk {

namespace {

// Log target for this file's debug and error lines, so they can be filtered apart from the rest of
// the host.
constexpr const char* kLog = "app_lib::host::asset_scheme";

// Ends the request as a failed load carrying `text` under the GIO error domain; the error made
// here is freed right after it is handed to WebKit.
void fail(WebKitURISchemeRequest* request, int code, const std::string& text) {
  GError* error = g_error_new_literal(G_IO_ERROR, code, text.c_str());
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

// Answers one request with status 200. The body is moved into a heap string that GBytes wraps
// without copying, and its free function deletes that string when the last reference to the bytes
// goes. The media type comes from the entry's key, and only HTML pages also get a
// Content-Security-Policy built from the configured policy plus hashes for this entry.
void finish(GtkApp& app, WebKitURISchemeRequest* request, const AssetEntry& entry, std::string body) {
  std::string_view type = media_type_for(entry.key);
  auto* heap = new std::string(std::move(body));
  GBytes* bytes = g_bytes_new_with_free_func(heap->data(), heap->size(),
                                             [](gpointer p) { delete static_cast<std::string*>(p); }, heap);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, gint64(g_bytes_get_size(bytes)));
  webkit_uri_scheme_response_set_status(response, 200, nullptr);
  webkit_uri_scheme_response_set_content_type(response, std::string(type).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  // Also as a header: without it the page's fetch() sees no Content-Type.
  soup_message_headers_append(headers, "Content-Type", std::string(type).c_str());
  if (type.starts_with("text/html")) {
    // Computed per page: the policy depends on which entry is being served.
    std::string csp = policy_with_hashes(app.context().config.csp, *app.context().assets, entry.key);
    soup_message_headers_append(headers, "Content-Security-Policy", csp.c_str());
  }
  webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response);
  // Response, stream and bytes were each created in this function, so each of them drops one
  // reference here, after the response has gone to WebKit.
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Called by WebKit for every request of the asset scheme; `data` is the GtkApp given in
// register_asset_scheme. The path is percent-decoded before lookup. For example, "/app%20main.js"
// becomes "/app main.js". A path that cannot be decoded falls back to "", and it resolves like any
// other path.
void on_request(WebKitURISchemeRequest* request, gpointer data) {
  auto& app = *static_cast<GtkApp*>(data);
  const AssetTable* table = app.context().assets;
  if (!table) {
    fail(request, G_IO_ERROR_NOT_FOUND, "no embedded files");
    return;
  }
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  char* decoded = g_uri_unescape_string(raw_path ? raw_path : "", nullptr);
  std::string path = decoded ? decoded : "";
  g_free(decoded);
  const AssetEntry* entry = resolve_asset(*table, path);
  if (!entry) {
    log::debug(kLog, "asset {} not found", path);
    fail(request, G_IO_ERROR_NOT_FOUND, "not found");
    return;
  }
  // Unpacking a large script takes a while: do it off the main thread, and
  // answer on the main thread, where WebKit expects it.
  g_object_ref(request);
  spawn_blocking([&app, request, entry] {
    // An empty result means the stored data could not be unpacked.
    auto body = unpack(*entry);
    run_on_main([&app, request, entry, body = std::move(body)]() mutable {
      if (body) {
        finish(app, request, *entry, std::move(*body));
      } else {
        log::error(kLog, "embedded file {} is corrupt", entry->key);
        fail(request, G_IO_ERROR_FAILED, "corrupt embedded file");
      }
      g_object_unref(request);
    });
  });
}

}  // namespace

// Registers on_request with the app as user data and no destroy notify, so the app must outlive
// the web context. Marking the scheme secure and CORS-enabled lets its pages count as a secure
// context and fetch from the same scheme.
void register_asset_scheme(GtkApp& app, WebKitWebContext* context) {
  const std::string& scheme = app.context().config.asset_scheme;
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_request, &app, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace host::gtk
