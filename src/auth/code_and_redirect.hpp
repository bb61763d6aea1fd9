// What `login` answers and `exchange_code_for_tokens` takes back: the
// authorization code and the redirect URI it was issued for. They travel as
// two members of one record, so no character of the code (which the provider
// chooses) can ever be taken for a separator.
#pragma once
#include <optional>
#include <string>

#include "host/json.hpp"

namespace quillvane::auth {

struct CodeAndRedirect {
  std::string code;
  std::string redirect_uri;
};

// {"code": ..., "redirectUri": ...}
host::Json to_json(const CodeAndRedirect& value);

// Reads the record {"code", "redirectUri"} (other keys ignored), or the text
// "<code>|<redirect URI>". A text without exactly one "|" gives nullopt;
// any other value throws host::JsonError with the reader's reason.
std::optional<CodeAndRedirect> read_code_and_redirect(const host::Json& value);

}  // namespace quillvane::auth
