// Frames as the host hands them over: sizes at a downsampling, 16.16 points, the PNG files.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

#include "render/frame_render.h"
#include "support.h"

namespace hostsim {
namespace {

TEST(Downsampling, FrameSizeRoundsUp) {
    struct Case {
        int size;
        Downsample ds;
        int expected;
    } cases[] = {{1920, {1, 2}, 960}, {1921, {1, 2}, 961}, {1080, {1, 3}, 360}, {1081, {1, 3}, 361},
                 {1, {1, 4}, 1},      {5, {2, 3}, 4},      {7, {1, 1}, 7}};
    for (const Case& c : cases) {
        EXPECT_EQ(scaledSize(c.size, c.ds), c.expected) << c.size << " at " << c.ds.num << "/" << c.ds.den;
    }
}

TEST(Downsampling, PointsBecomeRounded16Dot16) {
    struct Case {
        double pixels;
        Downsample ds;
        PF_Fixed expected;
    } cases[] = {
        {480, {1, 1}, 480 * 65536},
        {1, {1, 2}, 32768},
        {10, {1, 3}, 218453},          // 655360 / 3 = 218453.33
        {11, {1, 3}, 240299},          // 720896 / 3 = 240298.67
        {1.5 / 65536, {1, 1}, 2},      // a half unit rounds away from zero
        {-1.5 / 65536, {1, 1}, -2},
        {-25, {1, 1}, -25 * 65536},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(pointToFixed(c.pixels, c.ds), c.expected) << c.pixels << " at " << c.ds.num << "/" << c.ds.den;
    }
}

TEST(Downsampling, RatioTextIsChecked) {
    EXPECT_EQ(parseDownsample("1/2").den, 2u);
    for (const char* bad : {"0/1", "2/1", "1/0", "a/b", "1/2/3", "1", "", "1/1001", " 1/2"}) {
        EXPECT_THROW(parseDownsample(bad), Error) << bad;
    }
}

TEST(Downsampling, NearestNeighbourPicksTheCoveringPixel) {
    Image in{4, 2, {}};
    for (int i = 0; i < 8; ++i) in.rgba.insert(in.rgba.end(), {std::uint8_t(i), 0, 0, 255});
    Image out = scaleNearest(in, 2, 1);
    ASSERT_EQ(out.rgba.size(), 8u);
    EXPECT_EQ(out.rgba[0], 0);  // (0, 0)
    EXPECT_EQ(out.rgba[4], 2);  // (2, 0)
}

// The fake module writes the handed-over Where point into pixels 0 and 1, downsample_x into
// pixel 2, and the Tint colour everywhere else.
TEST(RenderFrame, ValuesReachTheModuleAsTheHostHandsThemOver) {
    Host host(HOSTSIM_FAKE_MODULE);
    host.start();
    Project p = newProject(host.controls(), ProjectSettings{9, 5, "", "Solid 1", "Spanlet", {}});
    effectInstance(p).values[10].point = A_FloatPoint{3, 1.5};
    effectInstance(p).values[16].color = PF_Pixel{255, 1, 2, 3};
    RenderSettings s;
    s.layerWidth = 9;
    s.layerHeight = 5;
    s.downsample = {1, 2};
    s.rowPadding = 12;
    RenderResult r = renderFrame(host, effectInstance(p), s);
    ASSERT_EQ(r.report.result, PF_Err_NONE);
    EXPECT_TRUE(isClean(r.report)) << leftoverSummary(r.report);
    const Image out = toImage(r.output);
    ASSERT_EQ(out.width, 5);
    ASSERT_EQ(out.height, 3);
    auto word = [&](int x) {
        const std::uint8_t* px = &out.rgba[std::size_t(x) * 4];  // R, G, B, A of the ARGB memory
        std::uint8_t argb[4] = {px[3], px[0], px[1], px[2]};
        std::uint32_t v;
        std::memcpy(&v, argb, 4);
        return v;
    };
    EXPECT_EQ(word(0), 98304u);                   // 3 px at 1/2: 1.5 * 65536
    EXPECT_EQ(word(1), 49152u);                   // 1.5 px at 1/2: 0.75 * 65536
    EXPECT_EQ(word(2), (1u << 16) | 2u);          // downsample_x 1/2
    const std::uint8_t* last = &out.rgba[out.rgba.size() - 4];
    EXPECT_EQ(std::vector<std::uint8_t>(last, last + 4), (std::vector<std::uint8_t>{1, 2, 3, 255}));
}

// The input layer must come back as it was handed over, given or transparent, in its pixels and in
// its row padding: one byte flipped by the module is a problem in the report.
TEST(RenderFrame, AnyChangeToTheInputLayerIsReported) {
    Host host(HOSTSIM_FAKE_MODULE);
    host.start();
    Project p = newProject(host.controls(), ProjectSettings{9, 5, "", "Solid 1", "Spanlet", {}});
    const Image layer{9, 5, std::vector<std::uint8_t>(9 * 5 * 4, 77)};
    struct Case {
        const char* name;
        A_u_char red;
        const Image* input;
        bool changed;
    } cases[] = {
        {"untouched, transparent", 10, nullptr, false}, {"untouched, a layer", 10, &layer, false},
        {"a pixel, transparent", 201, nullptr, true},   {"a pixel, a layer", 201, &layer, true},
        {"padding, transparent", 202, nullptr, true},   {"padding, a layer", 202, &layer, true},
    };
    for (const Case& c : cases) {
        effectInstance(p).values[16].color = PF_Pixel{255, c.red, 2, 3};
        RenderSettings s;
        s.layerWidth = 9;
        s.layerHeight = 5;
        s.rowPadding = 4;
        s.input = c.input;
        const RenderResult r = renderFrame(host, effectInstance(p), s);
        const bool reported = std::find(r.report.problems.begin(), r.report.problems.end(),
                                        "the module changed the input layer") != r.report.problems.end();
        EXPECT_EQ(reported, c.changed) << c.name;
    }
}

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kSanitized = true;  // its shadow memory needs an address space no limit allows
#else
constexpr bool kSanitized = false;
#endif

// The largest frame where the system cannot give its memory: the host says so, with the frame and
// what it needs (the input's world and the output's, 3.6 GB each), instead of std::bad_alloc.
TEST(RenderFrame, MemoryTheFrameCannotHaveIsNamed) {
    if (kSanitized) GTEST_SKIP() << "address-space limits do not work under AddressSanitizer";
    Host host(HOSTSIM_FAKE_MODULE);
    host.start();
    const Project p = newProject(host.controls(), ProjectSettings{30000, 30000, "", "Solid 1", "Spanlet", {}});
    const auto [message, touched] = test::inChild([&]() -> std::string {
        const rlimit limit{std::size_t(2) << 30, std::size_t(2) << 30};
        if (setrlimit(RLIMIT_AS, &limit) != 0) return "no limit";
        RenderSettings s;
        s.layerWidth = s.layerHeight = 30000;
        try {
            renderFrame(host, effectInstance(const_cast<Project&>(p)), s);
            return "rendered";
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    EXPECT_EQ(message, "out of memory rendering 30000\u00d730000: needs about 7.2 GB");
}

TEST(Png, BytesSurviveARoundTrip) {
    test::ScratchDir dir;
    // Colour under zero alpha and odd alphas must come back untouched: nothing premultiplies.
    Image image{3, 2, {0, 0, 0, 0, 255, 128, 1, 0, 9, 8, 7, 1, 200, 100, 50, 128, 1, 2, 3, 254, 255, 255, 255, 255}};
    writePng(dir.file("a.png"), image);
    Image back = readPng(dir.file("a.png"));
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.height, 2);
    EXPECT_EQ(back.rgba, image.rgba);
}

TEST(Png, FailuresNameTheFileAndLeaveNothing) {
    test::ScratchDir dir;
    test::writeFile(dir.file("text.png"), "hello");
    EXPECT_THROW(readPng(dir.file("text.png")), Error);
    EXPECT_THROW(readPng(dir.file("absent.png")), Error);
    Image image{1, 1, {1, 2, 3, 4}};
    try {
        writePng(dir.file("no/such/dir/out.png"), image);
        ADD_FAILURE() << "wrote into a missing directory";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(dir.file("no/such/dir/out.png")), std::string::npos) << e.what();
    }
    test::writeFile(dir.file("keep.png"), "old");
    EXPECT_THROW(writePng(dir.file("keep.png"), Image{0, 0, {}}), Error);
    EXPECT_EQ(test::readFile(dir.file("keep.png")), "old");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 2);
}

}  // namespace
}  // namespace hostsim
