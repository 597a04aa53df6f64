// Zeroed frame memory: anonymous pages for large blocks, calloc for small ones and under ASan.
#include "fresh_pages.h"

#include <sys/mman.h>

#include <cstdlib>
#include <new>

namespace hostsim {

namespace {

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// Below this a mapping's system calls cost more than calloc's clearing. AddressSanitizer sees
// overruns only in its own heap, so there every block goes through calloc.
constexpr std::size_t kMapFrom = 256 * 1024;
// Frames this large are faulted in 2 MiB at a time (far fewer faults, the same zeroes) where the
// kernel offers transparent huge pages on request.
constexpr std::size_t kHugeFrom = 4 * 1024 * 1024;

bool mapped(std::size_t bytes) { return !kSanitized && bytes >= kMapFrom; }

}  // namespace

void* allocateZeroed(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (!mapped(bytes)) {
        void* p = std::calloc(bytes, 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::bad_alloc();
#ifdef MADV_HUGEPAGE
    if (bytes >= kHugeFrom) madvise(p, bytes, MADV_HUGEPAGE);
#endif
    return p;
}

void releaseZeroed(void* p, std::size_t bytes) noexcept {
    if (!p) return;
    if (bytes == 0) bytes = 1;
    if (mapped(bytes)) {
        munmap(p, bytes);
    } else {
        std::free(p);
    }
}

}  // namespace hostsim
