// Pieces of the asset scheme and the bridge that need no web view: the
// origin the interface is served from and how addresses are compared to it.
#pragma once
#include <string>
#include <string_view>


namespace host {

// The scheme and origin of the embedded interface. A custom scheme page is a
// secure context to WebKit, so same-origin fetches and storage work.
inline constexpr std::string_view kAssetScheme = "quillvane";
inline constexpr std::string_view kAssetOrigin = "quillvane://localhost";

// The origin ("scheme://host[:port]") of an absolute URL, lower-cased scheme
// and host; empty when the URL has no scheme or authority.
std::string origin_of(std::string_view url);

// The URL scheme, lower-cased; empty when there is none.
std::string scheme_of(std::string_view url);

}  // namespace host
