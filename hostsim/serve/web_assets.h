// The page's files, compiled into the program so serve works from any folder.
#pragma once

#include <cstddef>
#include <string_view>

namespace hostsim::serve {

struct WebAsset {
    std::string_view path;  // "/index.html", "/app.js", ...
    std::string_view type;  // Content-Type
    std::string_view bytes;
};

// Generated at build time from hostsim/serve/web/.
extern const WebAsset kWebAssets[];
extern const std::size_t kWebAssetCount;

}  // namespace hostsim::serve
