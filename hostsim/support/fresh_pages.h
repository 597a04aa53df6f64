// Frame-sized buffers that come zeroed from the system instead of being cleared byte by byte.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

namespace hostsim {

// Zeroed bytes: large blocks are fresh anonymous pages, which the kernel hands out zeroed and
// commits only when first touched (an untouched input layer costs no memory at all); small ones
// come from calloc. Throws std::bad_alloc.
void* allocateZeroed(std::size_t bytes);
void releaseZeroed(void* p, std::size_t bytes) noexcept;

// A long-lived host (serve) renders frame after frame of one size. Keeping up to `blocks`
// released large blocks mapped, and clearing one again when a block of its size is asked for,
// costs less than the page faults of fresh pages (measured in the preview's latency benchmark).
// 0, the default, keeps none: a command renders its frames into fresh pages.
void keepReleasedBlocks(std::size_t blocks);

// Bytes of a frame, zero until written; they never pass through a byte-by-byte clear.
class FrameBytes {
public:
    FrameBytes() = default;
    explicit FrameBytes(std::size_t size) : data_(static_cast<std::uint8_t*>(allocateZeroed(size))), size_(size) {}
    FrameBytes(const FrameBytes& other) : FrameBytes(other.size_) {
        if (size_) std::memcpy(data_, other.data_, size_);
    }
    FrameBytes(FrameBytes&& other) noexcept : data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
    FrameBytes& operator=(FrameBytes other) noexcept {
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
        return *this;
    }
    ~FrameBytes() { releaseZeroed(data_, size_); }

    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    std::size_t size() const { return size_; }
    std::uint8_t* begin() { return data_; }
    std::uint8_t* end() { return data_ + size_; }
    const std::uint8_t* begin() const { return data_; }
    const std::uint8_t* end() const { return data_ + size_; }
    bool operator==(const FrameBytes& other) const {
        return size_ == other.size_ && (size_ == 0 || std::memcmp(data_, other.data_, size_) == 0);
    }

private:
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
};

}  // namespace hostsim
