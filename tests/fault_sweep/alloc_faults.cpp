// The test executable's operator new and malloc family: each counts the requests made for the module and fails the chosen one.
#include "alloc_faults.h"

#include "cairo_counter.h"

#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

// The malloc family runs before the sanitizers are set up (the loader allocates), so it and
// everything it calls must not be instrumented.
#define SWEEP_RAW __attribute__((no_sanitize("address", "undefined")))

namespace sweep {
namespace {

struct Range {
    std::uintptr_t begin = 0;
    std::uintptr_t end = 0;
    SWEEP_RAW bool contains(std::uintptr_t a) const { return a >= begin && a < end; }
};

struct Ranges {
    Range r[4];
    int n = 0;
    void add(Range range) {
        if (n < 4) r[n++] = range;
    }
    SWEEP_RAW bool contain(std::uintptr_t a) const {
        for (int i = 0; i < n; ++i) {
            if (r[i].contains(a)) return true;
        }
        return false;
    }
};

// Plain storage only: it is read inside operator new and malloc, which must not allocate.
struct State {
    Range module;
    Ranges runtime;  // libstdc++
    Ranges drawing;  // cairo and pixman
    bool armed = false;
    std::size_t failAt = 0;
    std::size_t seen = 0;
    std::size_t drawingLimit = 0;
    AllocationCount counted;
};

State gState;

Range spanOf(const dl_phdr_info* info) {
    Range r{UINTPTR_MAX, 0};
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[i];
        if (ph.p_type != PT_LOAD) continue;
        const std::uintptr_t b = info->dlpi_addr + ph.p_vaddr;
        r.begin = std::min(r.begin, b);
        r.end = std::max(r.end, b + ph.p_memsz);
    }
    return r;
}

const char* baseName(const char* path) {
    const char* slash = std::strrchr(path, '/');
    return slash ? slash + 1 : path;
}

struct Search {
    const char* moduleName;
    bool found = false;
};

int visit(dl_phdr_info* info, std::size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    const char* name = baseName(info->dlpi_name ? info->dlpi_name : "");
    if (std::strcmp(name, search->moduleName) == 0) {
        gState.module = spanOf(info);
        search->found = true;
    } else if (std::strncmp(name, "libstdc++.so", 12) == 0) {
        gState.runtime.add(spanOf(info));
    } else if (std::strncmp(name, "libcairo.so", 11) == 0 || std::strncmp(name, "libpixman-1.so", 14) == 0) {
        gState.drawing.add(spanOf(info));
    }
    return 0;
}

// caller is operator new's return address. Called from the C++ runtime (std::string's members
// live there), the first frame above it that is not the runtime decides.
bool newFromModule(std::uintptr_t caller) {
    if (gState.module.contains(caller)) return true;
    if (!gState.runtime.contain(caller)) return false;
    void* frames[24];
    const int n = backtrace(frames, 24);
    int i = 0;
    while (i < n && reinterpret_cast<std::uintptr_t>(frames[i]) != caller) ++i;
    for (++i; i < n; ++i) {
        const auto a = reinterpret_cast<std::uintptr_t>(frames[i]);
        if (gState.module.contains(a)) return true;
        if (!gState.runtime.contain(a)) return false;
    }
    return false;
}

// Counts one request made for the module; true when it is the one that must fail.
SWEEP_RAW bool failThisOne(std::size_t* kind, std::uintptr_t caller) {
    ++*kind;
    if (gState.failAt == 0 || ++gState.seen != gState.failAt) return false;
    gState.counted.failedCaller = reinterpret_cast<const void*>(caller);
    gState.counted.failedInDrawing = kind == &gState.counted.drawingMalloc;
    gState.counted.failedWhileStroking = insideCairoStroke();
    return true;
}

bool failNew(std::uintptr_t caller, std::size_t size) {
    if (!gState.armed || !newFromModule(caller)) return false;
    gState.counted.largestNew = std::max(gState.counted.largestNew, size);
    return failThisOne(&gState.counted.moduleNew, caller);
}

SWEEP_RAW bool failMalloc(std::uintptr_t caller, std::size_t size) {
    if (!gState.armed || !gState.drawing.contain(caller)) return false;
    if (gState.drawingLimit != 0 && size > gState.drawingLimit) return true;
    return failThisOne(&gState.counted.drawingMalloc, caller);
}

[[gnu::noinline]] void* newBlock(std::size_t size, std::uintptr_t caller) {
    if (failNew(caller, size)) throw std::bad_alloc();
    void* p = std::malloc(size ? size : 1);
    if (!p) throw std::bad_alloc();
    return p;
}

[[gnu::noinline]] void* newBlockNoThrow(std::size_t size, std::uintptr_t caller) noexcept {
    if (failNew(caller, size)) return nullptr;
    return std::malloc(size ? size : 1);
}

// The allocator behind this executable: the sanitizer's when there is one, else the C library's.
template <class Fn>
SWEEP_RAW Fn next(const char* name) {
    auto fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    if (!fn) {
        std::fputs("alloc_faults: no next malloc\n", stderr);
        std::abort();
    }
    return fn;
}

using MallocFn = void* (*)(std::size_t);
using CallocFn = void* (*)(std::size_t, std::size_t);
using ReallocFn = void* (*)(void*, std::size_t);
using FreeFn = void (*)(void*);

MallocFn gMalloc = nullptr;
CallocFn gCalloc = nullptr;
ReallocFn gRealloc = nullptr;
FreeFn gFree = nullptr;

// dlsym may itself ask for a little zeroed memory before the real calloc is known; it gets
// it from here, and such blocks are never freed.
alignas(16) unsigned char gEarly[4096];
std::size_t gEarlyUsed = 0;
bool gResolving = false;

SWEEP_RAW bool isEarly(const void* p) {
    return p >= static_cast<const void*>(gEarly) && p < static_cast<const void*>(gEarly + sizeof gEarly);
}

SWEEP_RAW void* early(std::size_t size) {
    size = (size + 15) & ~std::size_t(15);
    if (gEarlyUsed + size > sizeof gEarly) return nullptr;
    void* p = gEarly + gEarlyUsed;
    gEarlyUsed += size;
    return p;
}

SWEEP_RAW bool resolve() {
    if (gMalloc) return true;
    if (gResolving) return false;
    gResolving = true;
    gCalloc = next<CallocFn>("calloc");
    gRealloc = next<ReallocFn>("realloc");
    gFree = next<FreeFn>("free");
    gMalloc = next<MallocFn>("malloc");
    gResolving = false;
    return true;
}

}  // namespace

bool watchModule(const std::string& fileName) {
    gState.runtime = Ranges{};
    gState.drawing = Ranges{};
    gState.module = Range{};
    Search search{fileName.c_str()};
    dl_iterate_phdr(visit, &search);
    // The unwinder loads on first use; that must not happen inside a counted request.
    void* warm[4];
    backtrace(warm, 4);
    return search.found;
}

std::string describeAddress(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info)) return "an unknown place";
    std::string text = baseName(info.dli_fname ? info.dli_fname : "?");
    if (info.dli_sname) {
        char offset[32];
        std::snprintf(offset, sizeof offset, "+0x%zx",
                      static_cast<std::size_t>(static_cast<const char*>(address) -
                                               static_cast<const char*>(info.dli_saddr)));
        text += std::string(" (") + info.dli_sname + offset + ")";
    }
    return text;
}

void armAllocations(std::size_t failAt) {
    gState.counted = AllocationCount{};
    gState.seen = 0;
    gState.failAt = failAt;
    gState.armed = true;
}

void limitDrawingAllocations(std::size_t largest) { gState.drawingLimit = largest; }

AllocationCount disarmAllocations() {
    gState.armed = false;
    return gState.counted;
}

}  // namespace sweep

#define SWEEP_CALLER reinterpret_cast<std::uintptr_t>(__builtin_return_address(0))

extern "C" {

SWEEP_RAW void* malloc(std::size_t size) {
    if (!sweep::resolve()) return sweep::early(size);
    if (sweep::failMalloc(SWEEP_CALLER, size)) return nullptr;
    return sweep::gMalloc(size);
}

SWEEP_RAW void* calloc(std::size_t count, std::size_t size) {
    if (!sweep::resolve()) return sweep::early(count * size);
    // An overflowing product fails in the real calloc as well.
    if (sweep::failMalloc(SWEEP_CALLER, size && count > SIZE_MAX / size ? SIZE_MAX : count * size)) return nullptr;
    return sweep::gCalloc(count, size);
}

SWEEP_RAW void* realloc(void* block, std::size_t size) {
    if (!sweep::resolve() || sweep::isEarly(block)) return nullptr;
    if (sweep::failMalloc(SWEEP_CALLER, size)) return nullptr;
    return sweep::gRealloc(block, size);
}

SWEEP_RAW void free(void* block) {
    if (sweep::isEarly(block) || !sweep::resolve()) return;
    sweep::gFree(block);
}

}  // extern "C"

// Every form of new and delete is replaced, so each pair meets on the same allocator (the
// sanitizers check that).
void* operator new(std::size_t size) { return sweep::newBlock(size, SWEEP_CALLER); }
void* operator new[](std::size_t size) { return sweep::newBlock(size, SWEEP_CALLER); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return sweep::newBlockNoThrow(size, SWEEP_CALLER);
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return sweep::newBlockNoThrow(size, SWEEP_CALLER);
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

// The loader's own bookkeeping for dlopen now reaches the sanitizer's allocator through the malloc
// above, so the leak checker no longer sees that the loader made it (it keeps it for good).
extern "C" const char* __lsan_default_suppressions() { return "leak:ld-linux\nleak:_dl_map_object\n"; }
