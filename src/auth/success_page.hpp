// The page the browser shows when it comes back to the redirect listener.
#pragma once
#include <string_view>

namespace quillvane::auth {

std::string_view success_page();

}  // namespace quillvane::auth
