// Frame-sized buffers that come zeroed from the system instead of being cleared byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include <vector>

namespace hostsim {

// Zeroed bytes: large blocks are fresh anonymous pages, which the kernel hands out zeroed and
// commits only when first touched (an untouched input layer costs no memory at all); small ones
// come from calloc. Throws std::bad_alloc.
void* allocateZeroed(std::size_t bytes);
void releaseZeroed(void* p, std::size_t bytes) noexcept;

// A vector's allocator over allocateZeroed whose elements are default-initialised, so resize()
// leaves the zeroes the memory came with instead of writing them again.
template <class T>
struct FreshPages {
    using value_type = T;
    FreshPages() = default;
    template <class U>
    FreshPages(const FreshPages<U>&) noexcept {}
    T* allocate(std::size_t n) { return static_cast<T*>(allocateZeroed(n * sizeof(T))); }
    void deallocate(T* p, std::size_t n) noexcept { releaseZeroed(p, n * sizeof(T)); }
    template <class U>
    void construct(U* p) noexcept {
        ::new (static_cast<void*>(p)) U;
    }
    template <class U, class... Args>
    void construct(U* p, Args&&... args) {
        ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
    }
    template <class U>
    bool operator==(const FreshPages<U>&) const noexcept {
        return true;
    }
};

// Bytes of a frame: zero until written.
using FrameBytes = std::vector<std::uint8_t, FreshPages<std::uint8_t>>;

}  // namespace hostsim
