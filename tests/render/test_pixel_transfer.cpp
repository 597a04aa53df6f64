// Output transfer: un-premultiplying bytes, strides and row sizes, scratch handle, compositing call.
#include "render/pixel_transfer.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <array>
#include <cstring>
#include <random>
#include <vector>

#include "param_fixture.h"
#include "render/cairo_object.h"
#include "render/path_replay.h"
#include "reference_transfer.h"
#include "test_host.h"

namespace spanlet {
namespace {

using Bytes = std::array<std::uint8_t, 4>;

Bytes convertOne(std::uint32_t word) {
    Bytes out{};
    unpremultiplyFrame(reinterpret_cast<const std::uint8_t*>(&word), 4, out.data(), 4, 1, 1);
    return out;
}

struct PixelCase {
    const char* name;
    std::uint32_t word;  // surface word: A, R, G, B from the top byte down
    Bytes expected;      // output bytes A, R, G, B
};

// Worked by hand from c × 255 ÷ A truncated, clamped at 255.
const PixelCase kPixelCases[] = {
    {"transparent word stays zero", 0x00000000u, {0, 0, 0, 0}},
    {"opaque keeps its colours", 0xFF102030u, {255, 0x10, 0x20, 0x30}},
    {"A 128, R 64 truncates 127.5 to 127", 0x80400000u, {128, 127, 0, 0}},
    {"A 128, R 128 gives 255", 0x80008000u, {128, 0, 255, 0}},
    {"colour above alpha clamps at 255", 0x640000C8u, {100, 0, 0, 255}},
    {"A 0 leaves stray colours as they are", 0x00FF8040u, {0, 255, 128, 64}},
    {"A 1, c 1 gives 255", 0x01010101u, {1, 255, 255, 255}},
    {"A 254, c 253 truncates 253.996 to 253", 0xFEFD0000u, {254, 253, 0, 0}},
    {"A 3, c 1, 2 give 85, 170", 0x03010200u, {3, 85, 170, 0}},
};

TEST(PixelTransfer, CraftedPixels) {
    for (const auto& c : kPixelCases) {
        EXPECT_EQ(convertOne(c.word), c.expected) << c.name;
        // The same pixel filling a whole block, and alone among opaque neighbours, takes the
        // walk's other paths.
        std::vector<std::uint32_t> row(37, c.word);
        std::vector<std::uint8_t> out(37 * 4);
        unpremultiplyFrame(reinterpret_cast<const std::uint8_t*>(row.data()), 37 * 4, out.data(), 37 * 4,
                           37, 1);
        for (int x = 0; x < 37; ++x) {
            EXPECT_EQ(0, std::memcmp(out.data() + 4 * x, c.expected.data(), 4)) << c.name << " x " << x;
        }
        std::fill(row.begin(), row.end(), 0xFF000000u);
        row[21] = c.word;
        unpremultiplyFrame(reinterpret_cast<const std::uint8_t*>(row.data()), 37 * 4, out.data(), 37 * 4,
                           37, 1);
        EXPECT_EQ(0, std::memcmp(out.data() + 4 * 21, c.expected.data(), 4)) << c.name << " among opaque";
        EXPECT_EQ(out[4 * 20], 255) << c.name;
    }
}

// Every (alpha, colour) pair in each channel, laid out once as 256-pixel rows (the block paths)
// and once as a one-pixel column (the tail path), against the literal walk.
TEST(PixelTransfer, AllAlphaColourPairsMatchTheLiteralWalk) {
    std::vector<std::uint32_t> words(256 * 256);
    for (std::uint32_t a = 0; a < 256; ++a) {
        for (std::uint32_t c = 0; c < 256; ++c) {
            words[a * 256 + c] = (a << 24) | (c << 16) | ((255 - c) << 8) | ((c * 7) & 255);
        }
    }
    const auto* src = reinterpret_cast<const std::uint8_t*>(words.data());
    std::vector<std::uint8_t> expected(words.size() * 4), actual(words.size() * 4);
    test::referenceUnpremultiply(src, 256 * 4, expected.data(), 256 * 4, 256, 256);

    unpremultiplyFrame(src, 256 * 4, actual.data(), 256 * 4, 256, 256);
    EXPECT_EQ(expected, actual);

    std::fill(actual.begin(), actual.end(), 0xAB);
    unpremultiplyFrame(src, 4, actual.data(), 4, 1, 256 * 256);
    EXPECT_EQ(expected, actual);

    // Converted where cairo drew them, in both layouts.
    const PixelBox whole{0, 0, 256, 256 * 256};
    std::memcpy(actual.data(), src, actual.size());
    unpremultiplyInPlace(actual.data(), 256 * 4, 256, 256, whole);
    EXPECT_EQ(expected, actual) << "in place, rows";
    std::memcpy(actual.data(), src, actual.size());
    unpremultiplyInPlace(actual.data(), 4, 1, 256 * 256, whole);
    EXPECT_EQ(expected, actual) << "in place, a column";
}

struct FrameCase {
    const char* name;
    int width, height;
    int strideExtra;    // bytes past width × 4 in each surface row (a multiple of 4, as cairo's)
    int rowbytesExtra;  // bytes past width × 4 in each output row; odd values misalign rows
};

const FrameCase kFrameCases[] = {
    {"packed rows", 48, 9, 0, 0},
    {"surface stride beyond the row", 35, 7, 12, 0},
    {"output rowbytes beyond the row, unaligned", 35, 7, 0, 7},
    {"both padded, width under one block", 5, 11, 64, 3},
    {"both padded, wide", 333, 5, 4, 29},
    {"single pixel", 1, 1, 8, 1},
};

// Frames of runs (transparent, opaque, mixed) and noise, so blocks of every kind meet tails and
// padding. The padding of both buffers holds values that must not leak into the output or change.
TEST(PixelTransfer, FramesMatchTheLiteralWalkAndLeavePaddingAlone) {
    std::mt19937 rng(20240601);
    for (const auto& c : kFrameCases) {
        const std::ptrdiff_t stride = c.width * 4 + c.strideExtra;
        const std::ptrdiff_t rowbytes = c.width * 4 + c.rowbytesExtra;
        std::vector<std::uint8_t> src(stride * c.height, 0x5A);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int kind = (x / 16 + y) % 4;
                std::uint32_t w = rng();
                if (kind == 0) w = 0;
                if (kind == 1) w |= 0xFF000000u;
                if (kind == 2 && x % 3 == 0) w = 0;
                std::memcpy(src.data() + y * stride + 4 * x, &w, 4);
            }
        }
        std::vector<std::uint8_t> expected(rowbytes * c.height, 0xCD), actual(rowbytes * c.height, 0xCD);
        test::referenceUnpremultiply(src.data(), stride, expected.data(), rowbytes, c.width, c.height);
        unpremultiplyFrame(src.data(), stride, actual.data(), rowbytes, c.width, c.height);
        EXPECT_EQ(expected, actual) << c.name;
        for (int y = 0; y < c.height; ++y) {
            for (std::ptrdiff_t i = c.width * 4; i < rowbytes; ++i) {
                ASSERT_EQ(actual[y * rowbytes + i], 0xCD) << c.name << " row " << y;
            }
        }

        // The same words laid out in the output's own rows and converted there.
        std::vector<std::uint8_t> inPlace(rowbytes * c.height, 0xCD);
        for (int y = 0; y < c.height; ++y) {
            std::memcpy(inPlace.data() + y * rowbytes, src.data() + y * stride, 4 * c.width);
        }
        unpremultiplyInPlace(inPlace.data(), rowbytes, c.width, c.height, PixelBox{0, 0, c.width, c.height});
        EXPECT_EQ(expected, inPlace) << c.name << ", in place";
    }
}

// A real antialiased, half-transparent drawing, on a surface whose stride cairo did not choose.
TEST(PixelTransfer, CairoDrawingMatchesTheLiteralWalk) {
    const int width = 61, height = 23, stride = 61 * 4 + 20, rowbytes = 61 * 4 + 5;
    std::vector<std::uint8_t> pixels(stride * height, 0);
    cairo_surface_t* surface =
        cairo_image_surface_create_for_data(pixels.data(), CAIRO_FORMAT_ARGB32, width, height, stride);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgba(cr, 0.9, 0.4, 0.1, 0.6);
    cairo_set_line_width(cr, 7);
    cairo_move_to(cr, 2, 3);
    cairo_curve_to(cr, 40, 0, 20, 30, 58, 20);
    cairo_stroke(cr);
    cairo_set_source_rgba(cr, 0.2, 0.7, 1.0, 1.0);
    cairo_rectangle(cr, 30.5, 2.5, 20, 6);
    cairo_fill(cr);
    cairo_surface_flush(surface);
    std::vector<std::uint8_t> expected(rowbytes * height, 0xEE), actual(rowbytes * height, 0xEE);
    test::referenceUnpremultiply(pixels.data(), stride, expected.data(), rowbytes, width, height);
    unpremultiplyFrame(pixels.data(), stride, actual.data(), rowbytes, width, height);
    EXPECT_EQ(expected, actual);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
}

// Only the box is read; everything outside it is cleared, padding aside, whatever the surface holds.
TEST(PixelTransfer, OutsideTheDrawnBoxIsClearedWithoutLookingAtTheSurface) {
    const int width = 40, height = 9, stride = 40 * 4, rowbytes = 40 * 4 + 6;
    std::vector<std::uint32_t> words(40 * 9, 0xFF336699u);
    const auto* src = reinterpret_cast<const std::uint8_t*>(words.data());
    struct {
        const char* name;
        PixelBox box;
        PixelBox expectedKept;  // what stays of the box inside the frame
    } cases[] = {
        {"inside", {3, 2, 21, 5}, {3, 2, 21, 5}},
        {"whole frame", {0, 0, 40, 9}, {0, 0, 40, 9}},
        {"beyond every edge", {-5, -5, 99, 99}, {0, 0, 40, 9}},
        {"empty", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"inverted", {30, 7, 10, 2}, {0, 0, 0, 0}},
        {"zero width", {5, 1, 5, 8}, {0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> out(rowbytes * height, 0xCD);
        unpremultiplyFrame(src, stride, out.data(), rowbytes, width, height, c.box);
        const auto& k = c.expectedKept;
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                const bool inside = x >= k.left && x < k.right && y >= k.top && y < k.bottom;
                const Bytes expected = inside ? Bytes{255, 0x33, 0x66, 0x99} : Bytes{0, 0, 0, 0};
                ASSERT_EQ(0, std::memcmp(out.data() + y * rowbytes + 4 * x, expected.data(), 4))
                    << c.name << " at " << x << "," << y;
            }
            for (int i = width * 4; i < rowbytes; ++i) ASSERT_EQ(out[y * rowbytes + i], 0xCD) << c.name;
        }
    }
}

// In place only the box is converted; the rest, zero as the clear left it, is not written.
TEST(PixelTransfer, InPlaceConvertsOnlyTheBox) {
    const int width = 40, height = 9, rowbytes = 40 * 4 + 8;
    std::vector<std::uint8_t> frame(rowbytes * height, 0xCD);
    clearFrame(frame.data(), rowbytes, width, height);
    for (int y = 0; y < height; ++y) {
        for (int i = width * 4; i < rowbytes; ++i) ASSERT_EQ(frame[y * rowbytes + i], 0xCD) << "padding kept";
    }
    // Opaque words inside the box, and a half-transparent one outside that must stay as it is.
    const std::uint32_t opaque = 0xFF336699u, stray = 0x80402010u;
    for (int y = 2; y < 5; ++y) {
        for (int x = 3; x < 21; ++x) std::memcpy(frame.data() + y * rowbytes + 4 * x, &opaque, 4);
    }
    std::memcpy(frame.data() + 7 * rowbytes + 4 * 30, &stray, 4);
    unpremultiplyInPlace(frame.data(), rowbytes, width, height, PixelBox{3, 2, 21, 5});
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Bytes expected{0, 0, 0, 0};
            if (x >= 3 && x < 21 && y >= 2 && y < 5) expected = Bytes{255, 0x33, 0x66, 0x99};
            if (x == 30 && y == 7) std::memcpy(expected.data(), &stray, 4);
            ASSERT_EQ(0, std::memcmp(frame.data() + y * rowbytes + 4 * x, expected.data(), 4)) << x << "," << y;
        }
    }
}

TEST(PixelTransfer, DrawsInPlaceOnlyWhereTheRowsSuitCairo) {
    alignas(4) static std::uint8_t memory[64];
    struct {
        const char* name;
        int width, height, rowbytes, offset;  // offset of the pixel base in memory
        bool expected;
    } cases[] = {
        {"packed rows", 3, 2, 12, 0, true},
        {"rows padded by whole words", 3, 2, 20, 4, true},
        {"row size not in whole words", 3, 2, 14, 0, false},
        {"base off a word boundary", 3, 2, 12, 1, false},
        {"rows shorter than the width", 3, 2, 8, 0, false},
        {"no columns", 0, 2, 12, 0, false},
        {"no rows", 3, 0, 12, 0, false},
    };
    for (const auto& c : cases) {
        PF_LayerDef output{};
        output.width = c.width;
        output.height = c.height;
        output.rowbytes = c.rowbytes;
        EXPECT_EQ(canDrawInPlace(output, reinterpret_cast<PF_Pixel8*>(memory + c.offset)), c.expected) << c.name;
    }
    PF_LayerDef output{};
    output.width = output.height = 1;
    output.rowbytes = 4;
    EXPECT_FALSE(canDrawInPlace(output, nullptr)) << "no pixel base";
}

// The box taken from the path record must hold every pixel the strokes then paint: the walk
// inside it must give the bytes of the literal walk over the whole surface.
class Coverage : public ::testing::Test {
protected:
    static constexpr int kW = 300, kH = 200;

    // Replays the record into fresh contexts on target and strokes them the way styling does:
    // outer stroke, main stroke, handles.
    void draw(cairo_surface_t* target) const {
        const CairoContext cr(cairo_create(target));
        cairo_set_line_cap(cr.get(), cap);
        replayPath(cr.get(), paths.strokes);
        if (p.strokeEnable && p.strokeWidth > 0) {
            cairo_set_line_width(cr.get(), p.strokeWidth + p.lineWidth);
            cairo_set_source_rgba(cr.get(), 1, 0, 0, 0.7);
            cairo_stroke_preserve(cr.get());
        }
        cairo_set_line_width(cr.get(), p.lineWidth);
        cairo_set_source_rgba(cr.get(), 0, 0.5, 1, 0.9);
        cairo_stroke(cr.get());
        if (p.handlesEnable) {
            const CairoContext handles(cairo_create(target));
            cairo_set_line_cap(handles.get(), cap);
            replayPath(handles.get(), paths.handles);
            cairo_set_line_width(handles.get(), p.handlesWidth);
            cairo_set_source_rgba(handles.get(), 0, 1, 0, 0.5);
            cairo_stroke(handles.get());
        }
    }

    // The box, then the comparison of the boxed walk with the literal one; then the same drawing
    // made straight into an output of rows padded by whole words that starts out as garbage, and
    // converted there, must give the same bytes.
    PixelBox strokeAndCompare(const char* name) {
        const PixelBox box = paintableArea(paths, p, kW, kH);
        const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH));
        draw(surface.get());
        cairo_surface_flush(surface.get());
        const std::uint8_t* data = cairo_image_surface_get_data(surface.get());
        const int stride = cairo_image_surface_get_stride(surface.get());
        std::vector<std::uint8_t> expected(kW * 4 * kH), actual(kW * 4 * kH, 0xCD);
        test::referenceUnpremultiply(data, stride, expected.data(), kW * 4, kW, kH);
        unpremultiplyFrame(data, stride, actual.data(), kW * 4, kW, kH, box);
        EXPECT_EQ(expected, actual) << name;

        constexpr int kRowbytes = kW * 4 + 12;
        std::vector<std::uint8_t> output(kRowbytes * kH, 0x5A);
        const CairoSurface target(
            cairo_image_surface_create_for_data(output.data(), CAIRO_FORMAT_ARGB32, kW, kH, kRowbytes));
        EXPECT_TRUE(clearSurface(target.get())) << name;
        draw(target.get());
        cairo_surface_flush(target.get());
        unpremultiplyInPlace(output.data(), kRowbytes, kW, kH, box);
        for (int y = 0; y < kH; ++y) {
            EXPECT_EQ(0, std::memcmp(output.data() + y * kRowbytes, expected.data() + y * kW * 4, kW * 4))
                << name << ": drawn in place, row " << y;
            for (int i = kW * 4; i < kRowbytes; ++i) EXPECT_EQ(output[y * kRowbytes + i], 0x5A) << name;
        }
        return box;
    }

    myParams p{};
    PathRecord paths;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
};

TEST_F(Coverage, BoxHoldsEveryPaintedPixel) {
    struct {
        const char* name;
        cairo_line_cap_t cap;
        double lineWidth, strokeWidth;
        void (*path)(PathList&);
    } cases[] = {
        // About 12 degrees between the legs: just inside the miter limit, the longest miter cairo draws.
        {"sharp miter", CAIRO_LINE_CAP_BUTT, 6, 0,
         [](PathList& path) {
             path.moveTo(20, 60);
             path.lineTo(60, 50);
             path.lineTo(20, 49.5);
         }},
        {"square caps on a short dash of line", CAIRO_LINE_CAP_SQUARE, 14, 0,
         [](PathList& path) {
             path.moveTo(50, 40);
             path.lineTo(53, 43);
         }},
        {"outer stroke around a curve", CAIRO_LINE_CAP_ROUND, 8, 12,
         [](PathList& path) {
             path.moveTo(30, 30);
             path.curveTo(90, 30, 30, 60, 90, 60);
         }},
        // The curve's control points lie far outside the curve itself.
        {"a curve with far controls", CAIRO_LINE_CAP_ROUND, 6, 0,
         [](PathList& path) {
             path.moveTo(100, 100);
             path.curveTo(260, -60, -60, -60, 100, 100);
         }},
        {"half outside the frame", CAIRO_LINE_CAP_ROUND, 20, 0,
         [](PathList& path) {
             path.moveTo(-40, 10);
             path.lineTo(60, 5);
         }},
        {"a lone point with round caps paints a dot", CAIRO_LINE_CAP_ROUND, 16, 0,
         [](PathList& path) {
             path.moveTo(150, 150);
             path.lineTo(150, 150);
         }},
    };
    for (const auto& c : cases) {
        p = myParams{};
        paths = PathRecord{};
        cap = c.cap;
        p.lineWidth = c.lineWidth;
        p.strokeEnable = c.strokeWidth > 0;
        p.strokeWidth = c.strokeWidth;
        c.path(paths.strokes);
        const PixelBox box = strokeAndCompare(c.name);
        EXPECT_LT((box.right - box.left) * (box.bottom - box.top), kW * kH) << c.name << ": the box narrows the walk";
    }
}

TEST_F(Coverage, HandlesWidenTheBox) {
    p.lineWidth = 4;
    paths.strokes.moveTo(10, 10);
    paths.strokes.lineTo(30, 10);
    p.handlesEnable = 1;
    p.handlesWidth = 10;
    paths.handles.moveTo(70, 70);
    paths.handles.lineTo(100, 80);
    const PixelBox box = strokeAndCompare("handles far from the curve");
    EXPECT_GE(box.right, 100);
    EXPECT_GE(box.bottom, 80);
}

TEST_F(Coverage, ARecordWithoutPointsGivesAnEmptyBox) {
    p.lineWidth = 10;
    p.handlesEnable = 1;
    p.handlesWidth = 10;
    const PixelBox box = strokeAndCompare("nothing recorded");
    EXPECT_EQ(box.right - box.left, 0);
}

TEST_F(Coverage, UntrustworthyBoundsFallBackToTheWholeFrame) {
    struct {
        const char* name;
        double lineWidth;
        double x;  // far end of the line
    } cases[] = {{"NaN width", std::nan(""), 80},
                 {"infinite width", HUGE_VAL, 80},
                 {"a point at 1e9 px", 10, 1e9},
                 {"a NaN point", 10, std::nan("")}};
    for (const auto& c : cases) {
        p = myParams{};
        paths = PathRecord{};
        p.lineWidth = c.lineWidth;
        paths.strokes.moveTo(10, 10);
        paths.strokes.lineTo(c.x, 60);
        const PixelBox box = strokeAndCompare(c.name);
        EXPECT_EQ((std::array<int, 4>{box.left, box.top, box.right, box.bottom}), (std::array<int, 4>{0, 0, kW, kH}))
            << c.name;
    }
}

// transferOutput with a surface of known pixels and a host that logs what it is asked for: the
// walk's bytes, the scratch handle's and the compositing call's arguments, which only a fake host
// records. What a host sees (refused suites, no handle, a null pixel base, zero-sized frames) is
// checked through the substitute host in test_render_on_host.cpp.
class TransferOutput : public ::testing::Test {
protected:
    static constexpr int kWidth = 3, kHeight = 2, kRowbytes = 3 * 4 + 4;
    static constexpr PixelBox kWholeFrame{0, 0, kWidth, kHeight};

    void SetUp() override {
        host.params = fixture.params();
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kWidth, kHeight);
        std::uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        const std::uint32_t words[kHeight][kWidth] = {{0, 0xFF112233u, 0x80400000u},
                                                      {0x80008000u, 0, 0x40102030u}};
        for (int y = 0; y < kHeight; ++y) std::memcpy(data + y * stride, words[y], sizeof words[y]);
        cairo_surface_mark_dirty(surface);
        output.data = reinterpret_cast<PF_Pixel*>(frame.data());
        output.width = kWidth;
        output.height = kHeight;
        output.rowbytes = kRowbytes;
        frame.fill(0x77);
    }
    void TearDown() override { cairo_surface_destroy(surface); }

    // As the driver runs it: the output acquired first, then the transfer.
    PF_Err run(ScratchPixel& scratch) {
        PF_Pixel8* base = nullptr;
        if (const Status s = acquireOutput(suites, &host.in, &output, scratch, base); !s.ok()) return s.code;
        return transferOutput(suites, &host.in, fixture.params()[0]->u.ld, &output, surface, p, base, kWholeFrame, scratch)
            .code;
    }

    test::TestHost host;
    test::ParamFixture fixture;
    // Outlives every scratch pixel of a test, as the command's cache outlives the driver's.
    SuiteCache suites{&host.basic};
    myParams p{};
    cairo_surface_t* surface = nullptr;
    PF_LayerDef output{};
    std::array<std::uint8_t, kRowbytes * kHeight> frame{};
};

// 0x40102030: 0x10 × 255 ÷ 64 = 63.75, 0x20 → 127.5, 0x30 → 191.25.
constexpr std::uint8_t kLastPixel[4] = {0x40, 63, 127, 191};

TEST_F(TransferOutput, WritesEveryPixelAtRowbytesAndKeepsTheScratchHandleLocked) {
    {
        ScratchPixel scratch;
        ASSERT_EQ(run(scratch), PF_Err_NONE);
        EXPECT_TRUE(scratch.fromHost());
        EXPECT_EQ(host.count("lock"), 1);
        EXPECT_EQ(host.count("unlock"), 0) << "locked for the whole walk, released by the driver";
    }
    const std::uint8_t row0[] = {0, 0, 0, 0, 255, 0x11, 0x22, 0x33, 128, 127, 0, 0, 0x77, 0x77, 0x77, 0x77};
    const std::uint8_t row1[] = {128, 0, 255, 0, 0, 0, 0, 0, 0x40, 63, 127, 191, 0x77, 0x77, 0x77, 0x77};
    EXPECT_EQ(0, std::memcmp(frame.data(), row0, sizeof row0));
    EXPECT_EQ(0, std::memcmp(frame.data() + kRowbytes, row1, sizeof row1));
    EXPECT_EQ(0, std::memcmp(host.scratchAtUnlock, kLastPixel, 4)) << "the last pixel assembled";
    const std::vector<std::string> calls = {"acquire PF Handle Suite", "new 4", "lock", "pixels", "unlock",
                                            "dispose"};
    EXPECT_EQ(host.log, calls);
    EXPECT_EQ(host.count("transfer"), 0) << "no compositing unless asked";
}

TEST_F(TransferOutput, CompositesTheInputLayerBehindAndReturnsItsCode) {
    p.compositeOverOriginal = 1;
    host.transferResult = 7;
    ScratchPixel scratch;
    EXPECT_EQ(run(scratch), 7);
    ASSERT_EQ(host.count("transfer"), 1);
    EXPECT_LT(host.find("pixels"), host.find("transfer")) << "behind the finished drawing";
    const auto& t = host.transfer;
    EXPECT_EQ(t.effect_ref, host.in.effect_ref);
    EXPECT_EQ(t.quality, host.in.quality);
    EXPECT_EQ(t.flags, 0);
    EXPECT_EQ(t.field, host.in.field);
    EXPECT_EQ(t.src_rect, &host.in.extent_hint);
    EXPECT_EQ(t.src_world, &fixture.defs[kParamInput].u.ld);
    EXPECT_EQ(t.mode.xfer, PF_Xfer_BEHIND);
    EXPECT_EQ(t.mode.rand_seed, 0);
    EXPECT_EQ(t.mode.opacity, 255);
    EXPECT_EQ(t.mode.rgb_only, 0);
    EXPECT_EQ(t.mode.opacitySu, 0);
    EXPECT_EQ(t.mask, nullptr);
    EXPECT_EQ(t.x, 0);
    EXPECT_EQ(t.y, 0);
    EXPECT_EQ(t.dst, &output);
}

}  // namespace
}  // namespace spanlet
