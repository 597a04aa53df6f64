// This process's own command line, and the process started again with it: glibc's malloc on
// transparent huge pages for large frames.
//
// cairo's rasteriser walks a large, scattered edge pool; on 2 MiB pages its misses in the address
// translation mostly go, and a render of a thousand lines takes about 0.55 x the time at 1080p and
// 0.6 x at 4K, the bytes the same (README, Performance). glibc takes the setting only from its
// tunables when a process starts, so the render command starts itself once more with it set. That
// costs one exec (about a millisecond), which only frames of a million pixels or more are worth:
// smaller ones keep the process they have. The module is untouched: a real host has its own
// allocator. A GLIBC_TUNABLES that names glibc.malloc.hugetlb already (=0 turns it off) is left.
#include "support/own_command_line.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "support/error.h"

namespace hostsim {

namespace {

char** savedArguments = nullptr;

}  // namespace

void rememberArguments(char** argv) { savedArguments = argv; }

std::vector<std::string> rememberedArguments() {
    std::vector<std::string> words;
    for (char** a = savedArguments; a && *a; ++a) words.emplace_back(*a);
    return words;
}

std::string selfPath() {
    std::error_code ec;
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) throw Error("cannot tell where spanlet-host is (/proc/self/exe): " + ec.message());
    return self.string();
}

void useHugePagesForMalloc(long long framePixels) {
#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__)
    constexpr long long kWorthFrom = 1000000;
    if (!savedArguments || (framePixels >= 0 && framePixels < kWorthFrom)) return;
    const char* tunables = std::getenv("GLIBC_TUNABLES");
    if (tunables && std::strstr(tunables, "glibc.malloc.hugetlb")) return;
    const std::string value = std::string(tunables && *tunables ? std::string(tunables) + ":" : "") +
                              "glibc.malloc.hugetlb=1";
    if (setenv("GLIBC_TUNABLES", value.c_str(), 1) != 0) return;
    std::fflush(nullptr);
    execv("/proc/self/exe", savedArguments);
    // Not started again (no /proc, say): go on as we are, only slower.
    unsetenv("GLIBC_TUNABLES");
    if (tunables) setenv("GLIBC_TUNABLES", tunables, 1);
#else
    (void)framePixels;
#endif
}

}  // namespace hostsim
