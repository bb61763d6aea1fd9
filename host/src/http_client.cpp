/*
 * Performs one blocking HTTP request with libcurl and turns the outcome into a Result. It also
 * provides form encoding and decoding and reason phrases for status codes. perform builds a fresh
 * easy handle per request, with peer and host verification on and redirects off. The body goes
 * through BodySink, either into a string or to the request's on_body callback. send runs perform
 * on a detached thread and posts the Result to the awaiting handler's executor. A body over the
 * limit and a body refused by on_body are reported through too_large and stopped, apart from
 * transport errors.
 */
#include "host/http_client.hpp"

#include <curl/curl.h>
#include <fmt/format.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <thread>

namespace host::http {

namespace {

// curl_global_init must run once per process before any easy handle is used. call_once makes
// concurrent first calls from send's threads wait for a single initialisation.
void global_init() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Where the body goes. A short count returned to curl abandons the
// transfer at once, so a body past the limit is never read to its end.
struct BodySink {
  const Request* request;
  std::string* body;
  std::uint64_t received = 0;
  bool too_large = false;
  bool stopped = false;
};

// curl calls this for each chunk, and received counts every byte offered, including those of the
// chunk that crosses the limit. With max_body_bytes 100, chunks of 60 and 50 give 60, then 110, so
// the second chunk is refused and none of it is kept. Returning 0 instead of n makes curl stop the
// transfer.
size_t collect(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<BodySink*>(user);
  std::size_t n = size * count;
  sink->received += n;
  // A max_body_bytes of zero disables this check.
  if (sink->request->max_body_bytes && sink->received > sink->request->max_body_bytes) {
    sink->too_large = true;
    return 0;
  }
  if (sink->request->on_body) {
    if (!sink->request->on_body(std::string_view(data, n))) {
      sink->stopped = true;
      return 0;
    }
  } else {
    // Without on_body, the body accumulates in perform's local string, which is returned in the
    // Response.
    sink->body->append(data, n);
  }
  return n;
}

// Adds the user's extra CA bundle to the trust store curl has already filled
// from the system, so a private CA is trusted in addition to, never instead
// of, the system's authorities.
CURLcode add_extra_ca(CURL*, void* ssl_ctx, void* path) {
  // Loads the file into the store of the SSL context curl has prepared. A missing store or an
  // unloadable file fails the transfer with CURLE_SSL_CACERT_BADFILE.
  auto* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (!store || X509_STORE_load_file(store, static_cast<const char*>(path)) != 1)
    return CURLE_SSL_CACERT_BADFILE;
  return CURLE_OK;
}

// Bytes that form_encode copies unchanged. '*' is kept, while '~' is percent-encoded like every
// other byte not listed here.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '*' || c == '-' ||
         c == '.' || c == '_';
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Encodes byte by byte, so UTF-8 text is escaped per byte: "a b&é" becomes "a+b%26%C3%A9".
std::string form_encode(std::string_view text) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (unsigned char c : text) {
    if (unreserved(c)) out.push_back(char(c));
    else if (c == ' ') out.push_back('+');
    else {
      out.push_back('%');
      out.push_back(digits[c >> 4]);
      out.push_back(digits[c & 15]);
    }
  }
  return out;
}

// Joins the name=value pairs with '&' in the iteration order of fields. An empty value still gets
// its '=': the pairs ("q","x y") and ("e","") give "q=x+y&e=".
std::string form_body(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out.push_back('&');
    out += form_encode(name);
    out.push_back('=');
    out += form_encode(value);
  }
  return out;
}

std::string form_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '+') out.push_back(' ');
    else if (c == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out.push_back(char(hex_value(text[i + 1]) << 4 | hex_value(text[i + 2])));
      i += 2;
    } else out.push_back(c);
  }
  return out;
}

// Returns an empty view for codes not listed, such as 306 or 999. Each phrase is a literal, so the
// view never dangles.
std::string_view reason_phrase(long status) {
  switch (status) {
    case 100: return "Continue";
    case 101: return "Switching Protocols";
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 203: return "Non Authoritative Information";
    case 204: return "No Content";
    case 205: return "Reset Content";
    case 206: return "Partial Content";
    case 300: return "Multiple Choices";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 305: return "Use Proxy";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 402: return "Payment Required";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 407: return "Proxy Authentication Required";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 411: return "Length Required";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 415: return "Unsupported Media Type";
    case 416: return "Range Not Satisfiable";
    case 417: return "Expectation Failed";
    case 418: return "I'm a teapot";
    case 421: return "Misdirected Request";
    case 422: return "Unprocessable Entity";
    case 423: return "Locked";
    case 424: return "Failed Dependency";
    case 426: return "Upgrade Required";
    case 428: return "Precondition Required";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 451: return "Unavailable For Legal Reasons";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 505: return "HTTP Version Not Supported";
    case 506: return "Variant Also Negotiates";
    case 507: return "Insufficient Storage";
    case 508: return "Loop Detected";
    case 510: return "Not Extended";
    case 511: return "Network Authentication Required";
    default: return "";
  }
}

Result perform(const Request& request) {
  global_init();
  // Creates a fresh easy handle per call, and the unique_ptr frees it on every return path.
  std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
  if (!curl) return {std::nullopt, "the HTTP client could not be created"};
  CURL* h = curl.get();

  char errbuf[CURL_ERROR_SIZE] = {0};
  std::string body;
  curl_slist* headers = nullptr;
  for (const auto& [name, value] : request.headers)
    headers = curl_slist_append(headers, (name + ": " + value).c_str());
  std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(headers, curl_slist_free_all);

  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, request.protocols.c_str());
  curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_VERBOSE, 0L);
  // Redirects are not followed, so a 3xx reply comes back as a Response carrying that status.
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(request.connect_timeout.count()));
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(request.total_timeout.count()));
  // The empty string makes curl offer every encoding it supports and decode the body, so on_body
  // and the collected body receive decoded bytes.
  curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "");
  curl_easy_setopt(h, CURLOPT_USERAGENT, "quillvane");
  BodySink sink{&request, &body};
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, collect);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
  // A declared length past the limit is refused before any body is read.
  if (request.max_body_bytes)
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, curl_off_t(request.max_body_bytes));
  // Both values must be positive for the low-speed abort to be set. The transfer is then abandoned
  // when its rate stays below low_speed_bytes for low_speed_time.
  if (request.low_speed_bytes > 0 && request.low_speed_time.count() > 0) {
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, request.low_speed_bytes);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, long(request.low_speed_time.count()));
  }
  if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());
  if (request.method == "POST") {
    curl_easy_setopt(h, CURLOPT_POST, 1L);
    // COPYPOSTFIELDS makes curl keep its own copy, so b may refer to a temporary empty string. The
    // size is set first, so a body containing NUL bytes is sent whole.
    const std::string& b = request.body ? *request.body : std::string();
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(b.size()));
    curl_easy_setopt(h, CURLOPT_COPYPOSTFIELDS, b.c_str());
  } else if (request.method != "GET") {
    curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
  }

  // extra_ca keeps the path alive through curl_easy_perform, because curl passes only the pointer
  // on to add_extra_ca.
  std::string extra_ca;
  if (const char* ca = std::getenv(kExtraCaEnv); ca && *ca) {
    extra_ca = ca;
    curl_easy_setopt(h, CURLOPT_SSL_CTX_FUNCTION, add_extra_ca);
    curl_easy_setopt(h, CURLOPT_SSL_CTX_DATA, extra_ca.data());
  }

  CURLcode rc = curl_easy_perform(h);
  // The size and stopped checks come before rc, because a refused chunk also makes curl fail the
  // transfer, and that failure would otherwise be reported as a send error.
  if (sink.too_large || rc == CURLE_FILESIZE_EXCEEDED) {
    Result r{std::nullopt, fmt::format("the answer is larger than {} bytes", request.max_body_bytes)};
    r.too_large = true;
    return r;
  }
  if (sink.stopped) {
    Result r{std::nullopt, "the answer could not be stored"};
    r.stopped = true;
    return r;
  }
  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? errbuf : curl_easy_strerror(rc);
    while (!detail.empty() && (detail.back() == '\n' || detail.back() == '\r')) detail.pop_back();
    return {std::nullopt, fmt::format("error sending request: {}", detail)};
  }
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  // Any HTTP status, including 4xx and 5xx, counts as a Response; only transport failures return
  // without one.
  return {Response{status, std::move(body)}, {}};
}

Async<Result> send(Request request) {
  auto token = asio::use_awaitable;
  co_return co_await asio::async_initiate<decltype(token), void(Result)>(
      [](auto handler, Request req) {
        // Each request gets its own detached thread, which owns the Request while perform blocks.
        std::thread([handler = std::move(handler), req = std::move(req)]() mutable {
          Result result = perform(req);
          auto ex = asio::get_associated_executor(handler);
          // The handler is invoked on its associated executor, not on the worker thread.
          asio::post(ex, [handler = std::move(handler), result = std::move(result)]() mutable {
            std::move(handler)(std::move(result));
          });
        }).detach();
      },
      token, std::move(request));
}

}  // namespace host::http
