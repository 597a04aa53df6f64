// Zeroed frame memory: anonymous pages for large blocks, calloc for small ones and under ASan.
#include "support/fresh_pages.h"

#include <sys/mman.h>

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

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

struct Kept {
    std::mutex mutex;
    std::size_t most = 0;
    std::vector<std::pair<void*, std::size_t>> blocks;
};

Kept& kept() {
    static Kept k;
    return k;
}

// A kept block of exactly this size, or null.
void* takeKept(std::size_t bytes) {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    for (auto it = k.blocks.begin(); it != k.blocks.end(); ++it) {
        if (it->second != bytes) continue;
        void* p = it->first;
        k.blocks.erase(it);
        return p;
    }
    return nullptr;
}

bool keep(void* p, std::size_t bytes) {
    Kept& k = kept();
    std::lock_guard<std::mutex> lock(k.mutex);
    if (k.blocks.size() >= k.most) return false;
    k.blocks.emplace_back(p, bytes);
    return true;
}

}  // namespace

void keepReleasedBlocks(std::size_t blocks) {
    Kept& k = kept();
    std::vector<std::pair<void*, std::size_t>> dropped;
    {
        std::lock_guard<std::mutex> lock(k.mutex);
        k.most = blocks;
        while (k.blocks.size() > blocks) {
            dropped.push_back(k.blocks.back());
            k.blocks.pop_back();
        }
    }
    for (auto [p, bytes] : dropped) munmap(p, bytes);
}

void* allocateZeroed(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (!mapped(bytes)) {
        void* p = std::calloc(bytes, 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    if (void* again = takeKept(bytes)) {
        std::memset(again, 0, bytes);
        return again;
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
        if (!keep(p, bytes)) munmap(p, bytes);
    } else {
        std::free(p);
    }
}

}  // namespace hostsim
