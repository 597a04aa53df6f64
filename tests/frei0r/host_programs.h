// Running the real hosts (ffmpeg, melt, gst-launch-1.0) on this build's plugin.
#pragma once

#include <string>
#include <vector>

namespace frei0r::test {

// What a host program's environment needs besides ours: in a sanitized build the plugin needs the
// AddressSanitizer runtime loaded first, which the hosts (built without it) are given by
// LD_PRELOAD; their own leaks at exit are theirs, so only errors fail them.
inline std::vector<std::string> hostEnvironment(std::vector<std::string> more = {}) {
#if defined(SPANLET_ASAN_RUNTIME)
    more.push_back("LD_PRELOAD=" SPANLET_ASAN_RUNTIME);
    more.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:allocator_may_return_null=1");
#endif
    return more;
}

}  // namespace frei0r::test
