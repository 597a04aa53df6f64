// Counts allocations by standing in for glibc's malloc family and forwarding to its own entry points.
#include "alloc_count.h"

#include <cstdlib>

#if defined(__GLIBC__) && !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
#define SPANLET_COUNT_ALLOCATIONS 1
#include <malloc.h>

extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);
}
#endif

namespace spanlet::bench {

namespace {

// The benchmark runs on one thread; the module, cairo and the host allocate on it too.
bool gCounting = false;
AllocationTally gTally;
long long gLive = 0;

}  // namespace

#ifdef SPANLET_COUNT_ALLOCATIONS

namespace {

void noteAllocation(void* p) {
    if (!gCounting || !p) return;
    ++gTally.calls;
    gLive += static_cast<long long>(malloc_usable_size(p));
    if (gLive > static_cast<long long>(gTally.peakBytes)) gTally.peakBytes = static_cast<std::size_t>(gLive);
}

void forgetBytes(std::size_t bytes) {
    if (gCounting) gLive -= static_cast<long long>(bytes);
}

void noteRelease(void* p) {
    if (p) forgetBytes(malloc_usable_size(p));
}

}  // namespace

bool allocationsCountable() { return true; }

#else

bool allocationsCountable() { return false; }

#endif

void startCountingAllocations() {
    gTally = {};
    gLive = 0;
    gCounting = true;
}

AllocationTally stopCountingAllocations() {
    gCounting = false;
    return gTally;
}

}  // namespace spanlet::bench

#ifdef SPANLET_COUNT_ALLOCATIONS

// Defined in the executable, these take the place of glibc's for every library in the process,
// the loaded module included; operator new comes through malloc.
extern "C" {

void* malloc(std::size_t n) {
    void* p = __libc_malloc(n);
    spanlet::bench::noteAllocation(p);
    return p;
}

void* calloc(std::size_t count, std::size_t size) {
    void* p = __libc_calloc(count, size);
    spanlet::bench::noteAllocation(p);
    return p;
}

void* realloc(void* old, std::size_t n) {
    const std::size_t before = old ? malloc_usable_size(old) : 0;
    void* p = __libc_realloc(old, n);
    // Null with a size is a failure that leaves the old block live; with size 0 the block is gone.
    if (p || n == 0) spanlet::bench::forgetBytes(before);
    spanlet::bench::noteAllocation(p);
    return p;
}

void free(void* p) {
    spanlet::bench::noteRelease(p);
    __libc_free(p);
}

void* memalign(std::size_t alignment, std::size_t n) {
    void* p = __libc_memalign(alignment, n);
    spanlet::bench::noteAllocation(p);
    return p;
}

void* aligned_alloc(std::size_t alignment, std::size_t n) { return memalign(alignment, n); }

int posix_memalign(void** out, std::size_t alignment, std::size_t n) {
    void* p = memalign(alignment, n);
    if (!p) return 12;  // ENOMEM
    *out = p;
    return 0;
}

}  // extern "C"

#endif
