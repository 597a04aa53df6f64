// Counts as people write them.
#pragma once

#include <string>

namespace hostsim {

// "1 frame", "0 frames", "2 keys": the noun's plural adds an s.
std::string countOf(long long n, const std::string& noun);

}  // namespace hostsim
