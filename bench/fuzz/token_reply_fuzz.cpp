// libFuzzer target: the identity provider's token and user-info replies.
// Whatever the server sends must end as a reply or a host::JsonError (any
// other exception escapes and counts as a finding).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/auth/token_response.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view body(reinterpret_cast<const char*>(data), size);
  try {
    (void)quillvane::auth::to_json(quillvane::auth::parse_token_response(body)).dump();
  } catch (const host::JsonError&) {
  }
  try {
    (void)quillvane::auth::to_json(quillvane::auth::parse_user_info(body)).dump();
  } catch (const host::JsonError&) {
  }
  return 0;
}
