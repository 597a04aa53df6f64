// Render driver on a small fake host, for what the substitute host cannot play; test_render_on_host.cpp has the rest.
#include "host/render_command.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "param_fixture.h"
#include "test_host.h"

namespace spanlet {
namespace {

using test::ParamFixture;

// A frame of 100 × 60 pixels with 8 bytes of padding per row, Start (25, 25) and End (75, 45).
class RenderCommand : public ::testing::Test {
public:
    static constexpr int kWidth = 100, kHeight = 60, kRowbytes = 100 * 4 + 8;

    void SetUp() override {
        f.reset();
        host.params = f.params();
        host.log.clear();
        f.point(kParamEnd, 75, 45);
        frame.assign(kRowbytes * kHeight, 0xEE);
        output.data = reinterpret_cast<PF_Pixel*>(frame.data());
        output.width = kWidth;
        output.height = kHeight;
        output.rowbytes = kRowbytes;
    }

    // As the dispatcher runs it: a per-command suite cache around the call.
    PF_Err render() {
        PF_OutData out{};
        PF_Err err;
        {
            SuiteCache suites(host.in.pica_basicP);
            err = Render(suites, &host.in, &out, f.params(), &output).code;
        }
        EXPECT_EQ(host.acquired, 0) << "every suite released";
        return err;
    }

    const std::uint8_t* pixel(int x, int y) const { return frame.data() + y * kRowbytes + 4 * x; }

    bool untouched() const {
        for (auto b : frame) {
            if (b != 0xEE) return false;
        }
        return true;
    }

    // Every pixel transparent black; padding as it was.
    bool transparent() const {
        for (int y = 0; y < kHeight; ++y) {
            for (int i = 0; i < kRowbytes; ++i) {
                if (frame[y * kRowbytes + i] != (i < kWidth * 4 ? 0 : 0xEE)) return false;
            }
        }
        return true;
    }

    test::TestHost host;
    ParamFixture f;
    std::vector<std::uint8_t> frame;
    PF_LayerDef output{};
};

// hostsim always hands over its utility callbacks, so a host without them is played here.
TEST_F(RenderCommand, HostWithoutItsUtilityCallbacksIsRefusedBeforeAnythingIsTouched) {
    struct {
        const char* name;
        std::function<void(RenderCommand&)> spoil;
    } cases[] = {
        {"no utility callbacks", [](RenderCommand& r) { r.host.in.utils = nullptr; }},
        {"no fill", [](RenderCommand& r) { r.host.utils.fill = nullptr; }},
        {"no get_pixel_data8", [](RenderCommand& r) { r.host.utils.get_pixel_data8 = nullptr; }},
    };
    const PF_InData in = host.in;
    const PF_UtilCallbacks utils = host.utils;
    for (const auto& c : cases) {
        host.in = in;
        host.utils = utils;
        SetUp();
        c.spoil(*this);
        EXPECT_EQ(render(), PF_Err_BAD_CALLBACK_PARAM) << c.name;
        EXPECT_TRUE(host.log.empty()) << c.name;
        EXPECT_TRUE(untouched()) << c.name;
    }
}

// A host's fill need not clear: every pixel is written again. hostsim's fill always clears, so the
// bytes a fill leaves behind are played here.
TEST_F(RenderCommand, WhateverFillLeavesEveryPixelIsWrittenAgain) {
    host.fillByte = 0x5A;
    ASSERT_EQ(render(), PF_Err_NONE);
    const std::uint8_t grey[4] = {255, 128, 128, 128};
    EXPECT_EQ(0, std::memcmp(pixel(25, 25), grey, 4)) << "the curve leaves Start in its colour";
    EXPECT_EQ(0, std::memcmp(pixel(50, 35), grey, 4)) << "and passes the midpoint";
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(pixel(0, 0), clear, 4));
    EXPECT_EQ(0, std::memcmp(pixel(99, 59), clear, 4));
    EXPECT_EQ(0, std::memcmp(pixel(50, 10), clear, 4));
    for (int y = 0; y < kHeight; ++y) EXPECT_EQ(frame[y * kRowbytes + kWidth * 4], 0xEE) << "padding untouched";

    // A Mode outside the styles draws nothing: transparent all the same.
    for (A_long mode : {0, 4, -1}) {
        SetUp();
        host.fillByte = 0xEE;
        f.popup(kParamMode, mode);
        EXPECT_EQ(render(), PF_Err_NONE) << mode;
        EXPECT_TRUE(transparent()) << mode;
    }
}

// Rows in whole 32-bit words let cairo draw into the output itself; others get a surface of its own
// and the walk. Whatever the fill left, the two must give the same frame byte for byte.
TEST_F(RenderCommand, DrawingIntoTheOutputOrOntoASurfaceOfItsOwnGivesTheSameFrame) {
    struct {
        const char* name;
        std::function<void(ParamFixture&)> set;
    } cases[] = {
        {"default curve", [](ParamFixture&) {}},
        {"fan with outer stroke, dashes and a radial gradient at half opacity",
         [](ParamFixture& p) {
             p.slider(kParamAdditionalLines, 4);
             p.checkbox(kParamStrokeEnable, 1);
             p.checkbox(kParamDashEnable, 1);
             p.checkbox(kParamGradientEnable, 1);
             p.popup(kParamGradientType, 2);
             p.slider(kParamOpacity, 50);
         }},
        {"handles", [](ParamFixture& p) { p.checkbox(kParamHandlesEnable, 1); }},
        {"symmetric Arc fan",
         [](ParamFixture& p) {
             p.popup(kParamMode, 2);
             p.checkbox(kParamSymmetrical, 1);
             p.slider(kParamAdditionalLines, 2);
         }},
        {"trimmed Pipe running off the frame",
         [](ParamFixture& p) {
             p.popup(kParamMode, 3);
             p.point(kParamEnd, 140, 70);
             p.checkbox(kParamTrimEnable, 1);
             p.slider(kParamTrimEnd, 60);
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> pixels[2];
        const int rowbytes[2] = {kRowbytes, kWidth * 4 + 2};
        for (int k = 0; k < 2; ++k) {
            SetUp();
            c.set(f);
            host.fillByte = 0x5A;
            frame.assign(rowbytes[k] * kHeight, 0xEE);
            output.data = reinterpret_cast<PF_Pixel*>(frame.data());
            output.rowbytes = rowbytes[k];
            ASSERT_EQ(render(), PF_Err_NONE) << c.name;
            for (int y = 0; y < kHeight; ++y) {
                const std::uint8_t* row = frame.data() + y * rowbytes[k];
                pixels[k].insert(pixels[k].end(), row, row + kWidth * 4);
                for (int i = kWidth * 4; i < rowbytes[k]; ++i) ASSERT_EQ(row[i], 0xEE) << c.name << ": padding";
            }
        }
        EXPECT_EQ(pixels[0], pixels[1]) << c.name;
        EXPECT_NE(std::count(pixels[0].begin(), pixels[0].end(), 0), static_cast<std::ptrdiff_t>(pixels[0].size()))
            << c.name << ": something was drawn";
    }
}

}  // namespace
}  // namespace spanlet
