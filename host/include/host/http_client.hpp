// A small HTTPS client over libcurl. Certificates are always verified (the
// system's trust store, plus the extra CA bundle named by the environment
// variable QUILLVANE_EXTRA_CA_FILE, the way a user adds a private CA); no
// redirect is followed; nothing is written to the output; every request has
// a connect and an overall time limit.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "host/async.hpp"

namespace host::http {

// Conservative limits so that a stalled server cannot hold a caller forever.
inline constexpr std::chrono::seconds kDefaultConnectTimeout{10};
inline constexpr std::chrono::seconds kDefaultTotalTimeout{30};

inline constexpr const char* kExtraCaEnv = "QUILLVANE_EXTRA_CA_FILE";

using Fields = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method = "GET";  // "GET" or "POST"
  std::string url;
  Fields headers;                    // sent as given
  std::optional<std::string> body;   // sent as given (set Content-Type in headers)
  std::chrono::milliseconds connect_timeout = kDefaultConnectTimeout;
  std::chrono::milliseconds total_timeout = kDefaultTotalTimeout;
  std::string protocols = "https";  // curl's list of allowed schemes
  // The most body bytes taken; a longer answer is abandoned as soon as it
  // passes the limit (too_large in the result). 0: no limit.
  std::uint64_t max_body_bytes = 0;
  // When set, the body goes here piece by piece instead of into
  // Response::body, so a large answer is never held whole; returning false
  // abandons the transfer.
  std::function<bool(std::string_view)> on_body;
  // A transfer slower than low_speed_bytes per second for low_speed_time is
  // abandoned (0: no such limit), so a trickle ends long before a generous
  // overall limit.
  long low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
};

struct Response {
  long status = 0;
  std::string body;
};

struct Result {
  std::optional<Response> response;  // set when an HTTP reply arrived
  std::string error;                 // otherwise: why not (never holds header values or bodies)
  bool too_large = false;            // the body passed max_body_bytes
  bool stopped = false;              // on_body asked to stop
};

// application/x-www-form-urlencoded: unreserved bytes stay, a blank becomes
// "+", every other byte is percent-encoded (upper-case hex).
std::string form_encode(std::string_view text);
std::string form_body(const Fields& fields);
// Decodes one form-encoded component ("+" and percent escapes; a broken
// escape stays as it is).
std::string form_decode(std::string_view text);

// The standard reason phrase of a status code ("Unauthorized"), or "" when unknown.
std::string_view reason_phrase(long status);

// Blocking transfer on the calling thread.
Result perform(const Request& request);

// The same transfer on a thread of its own; the awaiting coroutine resumes on
// its executor when the transfer has ended, so no pool worker waits for the network.
Async<Result> send(Request request);

}  // namespace host::http
