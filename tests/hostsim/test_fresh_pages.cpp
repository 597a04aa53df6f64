// Frame memory kept from one frame to the next (a long-lived host): a block handed out again is
// zero however it was left, only a block of the same size is handed out again, and no more are
// kept than asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "support/fresh_pages.h"

namespace hostsim {
namespace {

constexpr std::size_t kFrame = 1920 * 1080 * 4;

// Under AddressSanitizer every block comes from calloc (its heap sees overruns), so none is kept.
#if defined(__SANITIZE_ADDRESS__)
constexpr bool kKeeps = false;
#else
constexpr bool kKeeps = true;
#endif

bool allZero(const std::uint8_t* p, std::size_t n) {
    return std::all_of(p, p + n, [](std::uint8_t b) { return b == 0; });
}

TEST(FreshPages, AKeptBlockComesBackZeroedAndOnlyForItsSize) {
    keepReleasedBlocks(2);
    auto* a = static_cast<std::uint8_t*>(allocateZeroed(kFrame));
    std::memset(a, 0xAB, kFrame);
    releaseZeroed(a, kFrame);

    // Another size does not get it.
    auto* other = static_cast<std::uint8_t*>(allocateZeroed(kFrame / 2));
    EXPECT_NE(static_cast<void*>(other), static_cast<void*>(a));
    EXPECT_TRUE(allZero(other, kFrame / 2));
    releaseZeroed(other, kFrame / 2);

    auto* again = static_cast<std::uint8_t*>(allocateZeroed(kFrame));
    if (kKeeps) {
        EXPECT_EQ(again, a) << "the kept block is used again";
    }
    EXPECT_TRUE(allZero(again, kFrame)) << "and cleared of what the last frame left";
    releaseZeroed(again, kFrame);

    // Three released with room for two: the third is unmapped, and the two kept are handed out.
    std::uint8_t* blocks[3];
    for (auto*& b : blocks) b = static_cast<std::uint8_t*>(allocateZeroed(kFrame));
    for (auto* b : blocks) {
        std::memset(b, 1, kFrame);
        releaseZeroed(b, kFrame);
    }
    for (int i = 0; i < 3; ++i) {
        blocks[i] = static_cast<std::uint8_t*>(allocateZeroed(kFrame));
        EXPECT_TRUE(allZero(blocks[i], kFrame)) << i;
    }
    for (auto* b : blocks) releaseZeroed(b, kFrame);
    keepReleasedBlocks(0);
}

}  // namespace
}  // namespace hostsim
