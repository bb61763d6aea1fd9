// Pieces of the asset scheme and the bridge that need no web view: the
// origin the interface is served from and how addresses are compared to it.
#pragma once
#include <string>
#include <string_view>

#include "host/app_context.hpp"  // asset_origin

namespace host {

// The origin ("scheme://host[:port]") of an absolute URL, lower-cased scheme
// and host; empty when the URL has no scheme or authority.
std::string origin_of(std::string_view url);

// The URL scheme, lower-cased; empty when there is none.
std::string scheme_of(std::string_view url);

}  // namespace host
