// The behind mode of transfer_rect on crafted pixels: the destination over the source, straight alpha.
#include <gtest/gtest.h>

#include <vector>

#include "embed/behind_composite.h"

namespace hostsim {
namespace {

bool same(PF_Pixel a, PF_Pixel b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

std::string text(PF_Pixel p) {
    return std::string("(") + std::to_string(p.alpha) + ", " + std::to_string(p.red) + ", " + std::to_string(p.green) + ", " +
           std::to_string(p.blue) + ")";
}

// Expected values worked by hand from alpha_o = a_d + a_s (1 - a_d), c_o = (c_d a_d + c_s a_s (1 - a_d)) / alpha_o.
TEST(TransferBehind, PixelsByHand) {
    struct Case {
        const char* name;
        PF_Pixel dst, src;
        A_u_char opacity;
        PF_Pixel expected;
    } cases[] = {
        {"opaque drawing covers the layer", {255, 10, 20, 30}, {128, 200, 200, 200}, 255, {255, 10, 20, 30}},
        {"transparent drawing shows the layer", {0, 99, 99, 99}, {200, 1, 2, 3}, 255, {200, 1, 2, 3}},
        {"nothing over nothing", {0, 50, 60, 70}, {0, 80, 90, 100}, 255, {0, 0, 0, 0}},
        // 128*255 + 255*127 = 65025: opaque; red 255*128*255/65025 = 128, blue 255*255*127/65025 = 127.
        {"half drawing over opaque layer", {128, 255, 0, 0}, {255, 0, 0, 255}, 255, {255, 128, 0, 127}},
        // Total 128*255 + 128*127 = 48896: alpha 191.75 -> 192, red 8323200/48896 = 170.2 -> 170,
        // blue 255*128*127/48896 = 84.8 -> 85.
        {"half over half", {128, 255, 0, 0}, {128, 0, 0, 255}, 255, {192, 170, 0, 85}},
        // The layer at opacity 128 of 255 behind nothing: alpha 255*128/255 = 128, colour kept.
        {"opacity scales the layer", {0, 0, 0, 0}, {255, 100, 100, 100}, 128, {128, 100, 100, 100}},
    };
    for (const Case& c : cases) {
        PF_Pixel got = behindPixel(c.dst, c.src, c.opacity);
        EXPECT_TRUE(same(got, c.expected)) << c.name << ": got " << text(got) << ", expected " << text(c.expected);
    }
}

struct TestWorld {
    std::vector<PF_Pixel> pixels;  // stride pixels per row
    PF_EffectWorld world{};
    TestWorld(int w, int h, int stride, PF_Pixel fill) : pixels(std::size_t(stride) * h, fill) {
        world.width = w;
        world.height = h;
        world.rowbytes = stride * 4;
        world.data = pixels.data();
    }
    PF_Pixel& at(int x, int y) { return pixels[std::size_t(y) * (world.rowbytes / 4) + x]; }
};

// A 3x2 source; its columns 1..2 go behind a 3x2 destination (with row padding) at (0, 0).
// Destination pixels are transparent except one opaque one, so the result is the source or that
// pixel; column 2 of the destination and its padding lie outside the rectangle and stay.
TEST(TransferBehind, RectangleOffsetAndRowPadding) {
    const PF_Pixel pad{7, 7, 7, 7}, clear{0, 0, 0, 0}, opaque{255, 1, 2, 3};
    TestWorld src(3, 2, 3, clear), dst(3, 2, 4, clear);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) src.at(x, y) = PF_Pixel{255, A_u_char(10 * x), A_u_char(10 * y), 5};
    for (int y = 0; y < 2; ++y) dst.at(3, y) = pad;
    dst.at(1, 1) = opaque;
    compositeBehind(src.world, PF_Rect{1, 0, 3, 2}, 255, 0, 0, dst.world);
    EXPECT_TRUE(same(dst.at(0, 0), src.at(1, 0)));
    EXPECT_TRUE(same(dst.at(1, 0), src.at(2, 0)));
    EXPECT_TRUE(same(dst.at(0, 1), src.at(1, 1)));
    EXPECT_TRUE(same(dst.at(1, 1), opaque));
    EXPECT_TRUE(same(dst.at(2, 0), clear));
    EXPECT_TRUE(same(dst.at(2, 1), clear));
    EXPECT_TRUE(same(dst.at(3, 0), pad));
    EXPECT_TRUE(same(dst.at(3, 1), pad));
}

TEST(TransferBehind, RectanglesReachingOutsideAreClipped) {
    const PF_Pixel clear{0, 0, 0, 0}, red{255, 255, 0, 0};
    TestWorld src(2, 2, 2, red), dst(2, 2, 2, clear);
    // The rectangle starts one pixel above and left of the source: of its four pixels only source
    // (0, 0) exists, and it lands one pixel in from the rectangle's corner, at (1, 1).
    compositeBehind(src.world, PF_Rect{-1, -1, 1, 1}, 255, 0, 0, dst.world);
    EXPECT_TRUE(same(dst.at(0, 0), clear));
    EXPECT_TRUE(same(dst.at(1, 1), red));
    EXPECT_TRUE(same(dst.at(1, 0), clear));
    EXPECT_TRUE(same(dst.at(0, 1), clear));
}

// Rows whose four-pixel blocks mix opaque, transparent and partly covered drawing pixels, in runs
// that start anywhere within a block, over layers with and without alpha: every pixel must be what
// the formula gives it alone (the block shortcuts only ever see blocks that are all one kind).
TEST(TransferBehind, MixedBlocksMatchThePixelFormula) {
    const A_u_char alphas[] = {0, 255, 0, 0, 255, 255, 255, 128, 0, 1, 254, 0, 0, 0, 0, 255, 255, 255, 255, 0, 7};
    const int n = int(sizeof alphas);
    for (A_u_char opacity : {A_u_char(255), A_u_char(100)}) {
        for (int shift = 0; shift < 4; ++shift) {
            TestWorld src(n, 1, n, PF_Pixel{}), dst(n, 1, n, PF_Pixel{});
            for (int x = 0; x < n; ++x) {
                dst.at(x, 0) = PF_Pixel{alphas[(x + shift) % n], A_u_char(x * 11), A_u_char(x * 3), A_u_char(200 - x)};
                src.at(x, 0) = PF_Pixel{A_u_char(x % 3 ? x * 12 : 0), A_u_char(x * 5), 77, A_u_char(x * 9)};
            }
            const TestWorld before = dst;
            compositeBehind(src.world, PF_Rect{0, 0, n, 1}, opacity, 0, 0, dst.world);
            for (int x = 0; x < n; ++x) {
                const PF_Pixel want = behindPixel(before.pixels[std::size_t(x)], src.at(x, 0), opacity);
                EXPECT_TRUE(same(dst.at(x, 0), want)) << "pixel " << x << " shift " << shift << " opacity "
                                                      << int(opacity) << ": got " << text(dst.at(x, 0))
                                                      << ", expected " << text(want);
            }
        }
    }
}

}  // namespace
}  // namespace hostsim
