// The golden comparison on hand-made frames: what it counts, what it ignores, where it reports.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "image_compare.h"

namespace spanlet::golden {
namespace {

// On the 4 × 2 frames below a share of 0.25 lets two pixels differ beyond noise.
constexpr Tolerance kTolerance{4, 40, 0.25, "test"};

// A 4 × 2 frame of one opaque colour; the cases change single pixels.
hostsim::Image frame() {
    // Starts with an empty buffer; the loop appends the eight pixels, 32 bytes in all.
    hostsim::Image image{4, 2, {}};
    for (int i = 0; i < 8; ++i) image.rgba.insert(image.rgba.end(), {100, 150, 200, 255});
    return image;
}

// Copies as many bytes as it is given without checking, so callers must pass four values and a
// position inside the image.
void setPixel(hostsim::Image& image, int x, int y, std::vector<std::uint8_t> rgba) {
    std::copy(rgba.begin(), rgba.end(), image.rgba.begin() + (y * image.width + x) * 4);
}

TEST(ImageCompare, CountsPremultipliedDifferencesAgainstTheTolerance) {
    // The rows sit on the limits. A difference of 4 equals the noise and is not counted, in either
    // direction. Two pixels off by 30 and 40 meet both the share (0.25 × 8 = 2) and maxDelta
    // exactly and pass. Three pixels off by only 10 fail on the share alone, and one pixel off by
    // 41 fails on maxDelta alone.
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::vector<std::uint8_t>>> changes;  // pixel index, new RGBA
        int differing, maxDelta;
        bool within;
    } cases[] = {
        {"identical", {}, 0, 0, true},
        {"changes within noise", {{0, {104, 150, 200, 255}}, {7, {96, 154, 196, 255}}}, 0, 4, true},
        {"two pixels beyond noise, within the share and maxDelta",
         {{1, {130, 150, 200, 255}}, {2, {100, 150, 160, 255}}},
         2, 40, true},
        {"three pixels beyond noise: over a quarter of the frame",
         {{1, {110, 150, 200, 255}}, {2, {110, 150, 200, 255}}, {3, {110, 150, 200, 255}}}, 3, 10, false},
        // Alpha 214: premultiplied 84, 126, 168 against 100, 150, 200; alpha itself 41 levels off.
        {"one pixel beyond maxDelta", {{5, {100, 150, 200, 214}}}, 1, 41, false},
    };
    for (const Case& c : cases) {
        hostsim::Image actual = frame();
        // Turns the pixel index into a position in the four-wide frame: index 5 is x 1, y 1.
        for (const auto& [index, rgba] : c.changes) setPixel(actual, index % 4, index / 4, rgba);
        const Comparison r = compareImages(frame(), actual, kTolerance);
        EXPECT_TRUE(r.sameSize) << c.name;
        EXPECT_EQ(r.differing, c.differing) << c.name;
        EXPECT_EQ(r.maxDelta, c.maxDelta) << c.name;
        EXPECT_EQ(r.withinTolerance, c.within) << c.name;
    }
    // Under alpha 2, black and white straight colours are 0 and 2 premultiplied: below noise.
    hostsim::Image dark = frame(), light = frame();
    setPixel(dark, 2, 1, {0, 0, 0, 2});
    setPixel(light, 2, 1, {255, 255, 255, 2});
    // Compared as straight colours these pixels would be 255 levels apart, far beyond the 40
    // allowed. The other seven pixels are equal, so maxDelta comes from this one.
    const Comparison faint = compareImages(dark, light, kTolerance);
    EXPECT_EQ(faint.maxDelta, 2) << "255 × 2 ÷ 255 against 0";
    EXPECT_TRUE(faint.withinTolerance);
}

TEST(ImageCompare, ReportsTheWorstPixelAndTheBoxOfDifferences) {
    hostsim::Image actual = frame();
    // Green is off by 10 here and blue by 50 at (3, 1). Both exceed the noise of 4 and so span the
    // box, but only the second is the worst pixel.
    setPixel(actual, 1, 0, {100, 160, 200, 255});
    setPixel(actual, 3, 1, {100, 150, 250, 255});
    const Comparison r = compareImages(frame(), actual, kTolerance);
    EXPECT_EQ(r.worstX, 3);
    EXPECT_EQ(r.worstY, 1);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 0);
    EXPECT_EQ(r.right, 4);
    EXPECT_EQ(r.bottom, 2);
    const hostsim::Image diff = differenceImage(frame(), actual, kTolerance);
    ASSERT_EQ(diff.rgba.size(), frame().rgba.size());
    // The offset picks the red byte of pixel (3, 1); its difference of 50 adds half of itself to
    // 128.
    EXPECT_EQ(diff.rgba[(1 * 4 + 3) * 4 + 0], 128 + 25) << "red, brighter with the difference";
    EXPECT_EQ(diff.rgba[(1 * 4 + 3) * 4 + 1], 0);
    EXPECT_EQ(diff.rgba[0 + 3], 255) << "opaque everywhere";
    // Pixel 0 is unchanged, so its red of 100 becomes 100 / 4 = 25.
    EXPECT_LT(diff.rgba[0], 64) << "an equal pixel is dimmed";
}

TEST(ImageCompare, DifferentSizesNeverPass) {
    // The same 32 bytes laid out as 8 × 1, so only the dimensions can tell the images apart. The
    // tolerance used below would accept any two frames of equal size.
    hostsim::Image wide{8, 1, frame().rgba};
    const Comparison r = compareImages(frame(), wide, Tolerance{255, 255, 1.0, "anything"});
    EXPECT_FALSE(r.sameSize);
    EXPECT_FALSE(r.withinTolerance);
    const hostsim::Image diff = differenceImage(frame(), wide, kTolerance);
    // Width and height are each the larger of the two, so the result is bigger than either input:
    // 8 from one, 2 from the other.
    EXPECT_EQ(diff.width, 8);
    EXPECT_EQ(diff.height, 2);
}

}  // namespace
}  // namespace spanlet::golden
