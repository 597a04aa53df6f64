// Render driver: host input checks, step order, failure codes, clean-up, and bad control values.
#include "render/render_driver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "host/errors.h"
#include "param_fixture.h"
#include "test_host.h"

namespace spanlet {
namespace {

using test::ParamFixture;

// A frame of 100 × 60 pixels with 8 bytes of padding per row, Start (25, 25) and End (75, 45).
class Render : public ::testing::Test {
public:
    // A row is 408 bytes, 400 of pixels and 8 of padding. 408 is a multiple of 4, so this layout
    // has rows in whole 32-bit words; the comparison test further down sets 402 to get rows that
    // are not.
    static constexpr int kWidth = 100, kHeight = 60, kRowbytes = 100 * 4 + 8;

    // Tests also call this inside their loops to start each case afresh. It resets the parameters,
    // the log, the frame and the output, but not host.fillByte, host.in or host.utils, so a test
    // that changes those sets or restores them itself.
    void SetUp() override {
        f.reset();
        host.params = f.params();
        host.log.clear();
        f.point(kParamEnd, 75, 45);
        // 0xEE marks bytes nobody has written. The pointer below is taken after the assign, since
        // assigning may move the vector's storage.
        frame.assign(kRowbytes * kHeight, 0xEE);
        output.data = reinterpret_cast<PF_Pixel*>(frame.data());
        output.width = kWidth;
        output.height = kHeight;
        output.rowbytes = kRowbytes;
    }

    // As the dispatcher runs it: a per-command suite cache around the call, HostError to its code.
    PF_Err render() {
        PF_OutData out{};
        // Needs no initial value: the call sets it, or the catch does. An exception of another
        // type leaves render() and fails the test.
        PF_Err err;
        {
            // The inner scope ends the cache's life before the check on host.acquired, so suites
            // released by its destructor are counted too, on failing paths as well.
            SuiteCache suites(host.in.pica_basicP);
            try {
                err = renderFrame(suites, &host.in, &out, f.params(), &output);
            } catch (const HostError& e) {
                err = e.code;
            }
        }
        EXPECT_EQ(host.acquired, 0) << "every suite released";
        return err;
    }

    // Valid only for the default row size and for points inside the frame. Pixel (50, 35) starts
    // at byte 35 × 408 + 200 = 14480.
    const std::uint8_t* pixel(int x, int y) const { return frame.data() + y * kRowbytes + 4 * x; }

    // Looks at the padding as well as the pixels, so one stray write anywhere in the buffer shows,
    // unless it writes 0xEE itself.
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
                // Bytes 0 to 399 of a row must be 0 and bytes 400 to 407 must still hold the
                // marker.
                if (frame[y * kRowbytes + i] != (i < kWidth * 4 ? 0 : 0xEE)) return false;
            }
        }
        return true;
    }

    // gtest builds a new fixture object for each test, so one TestHost is alive at a time, as its
    // callbacks need, and settings made by one test do not reach the next.
    test::TestHost host;
    ParamFixture f;
    std::vector<std::uint8_t> frame;
    PF_LayerDef output{};
};

TEST_F(Render, WithoutABasicSuiteNothingIsTouched) {
    host.in.pica_basicP = nullptr;
    EXPECT_EQ(render(), PF_Err_BAD_CALLBACK_PARAM);
    // An empty log rules out even a fill or a suite request made before the refusal.
    EXPECT_TRUE(host.log.empty());
    EXPECT_TRUE(untouched());
}

TEST_F(Render, UnusableHostInputIsRefusedBeforeAnythingIsTouched) {
    struct {
        const char* name;
        std::function<void(Render&)> spoil;
    } cases[] = {
        {"no utility callbacks", [](Render& r) { r.host.in.utils = nullptr; }},
        {"no fill", [](Render& r) { r.host.utils.fill = nullptr; }},
        {"no get_pixel_data8", [](Render& r) { r.host.utils.get_pixel_data8 = nullptr; }},
        {"a missing parameter", [](Render& r) { r.f.ptrs[kParamBottom] = nullptr; }},
        {"a missing input layer", [](Render& r) { r.f.ptrs[kParamInput] = nullptr; }},
        {"negative width", [](Render& r) { r.output.width = -1; }},
        {"negative height", [](Render& r) { r.output.height = -3; }},
        {"rows overlapping", [](Render& r) { r.output.rowbytes = kWidth * 4 - 4; }},
        {"negative rowbytes", [](Render& r) { r.output.rowbytes = -kRowbytes; }},
    };
    // Copies of the intact host structs. Some cases null a pointer in them and SetUp does not put
    // it back, so without these a spoiled callback would carry over and make the later cases pass
    // for the wrong reason.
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

TEST_F(Render, RefusedColourServiceEndsTheCommandBeforeTheOutputIsCleared) {
    host.refuseColor = true;
    EXPECT_EQ(render(), PF_Err_BAD_CALLBACK_PARAM);
    // -1 means no fill was logged: the colours are read before the output is cleared, so a refusal
    // here costs the host's frame nothing.
    EXPECT_EQ(host.find("fill"), -1);
    EXPECT_TRUE(untouched());
}

TEST_F(Render, StepsInOrderAndTheDefaultFrameDrawsItsCurve) {
    host.fillByte = 0x5A;  // whatever fill leaves, every pixel is written again
    ASSERT_EQ(render(), PF_Err_NONE);
    // The colour suite is back with the host before the fill, while the handle suite stays
    // acquired until after the dispose, which is called through it. The pixel base is fetched
    // between lock and unlock. The whole log is compared, so an extra call fails as surely as a
    // missing or misplaced one.
    const std::vector<std::string> calls = {
        "acquire PF ColorParamSuite", "color 17", "color 23", "color 10", "color 31", "color 32",
        "release PF ColorParamSuite", "fill", "acquire PF Handle Suite", "new 4", "lock", "pixels",
        "unlock", "dispose", "release PF Handle Suite"};
    EXPECT_EQ(host.log, calls);
    // Output bytes run alpha, red, green, blue: opaque mid-grey.
    const std::uint8_t grey[4] = {255, 128, 128, 128};
    EXPECT_EQ(0, std::memcmp(pixel(25, 25), grey, 4)) << "the curve leaves Start in its colour";
    // Halfway between Start (25, 25) and End (75, 45): x = (25 + 75) / 2 = 50, y = (25 + 45) / 2 =
    // 35.
    EXPECT_EQ(0, std::memcmp(pixel(50, 35), grey, 4)) << "and passes the midpoint";
    const std::uint8_t clear[4] = {0, 0, 0, 0};
    // Two opposite corners and a point well above the curve. The fill left 0x5A there, so zeros
    // prove that the transfer wrote undrawn pixels too.
    EXPECT_EQ(0, std::memcmp(pixel(0, 0), clear, 4));
    EXPECT_EQ(0, std::memcmp(pixel(99, 59), clear, 4));
    EXPECT_EQ(0, std::memcmp(pixel(50, 10), clear, 4));
    for (int y = 0; y < kHeight; ++y) EXPECT_EQ(frame[y * kRowbytes + kWidth * 4], 0xEE) << "padding untouched";
}

TEST_F(Render, ModeOutsideTheStylesDrawsNothing) {
    // An unknown mode is no error: the command succeeds and hands back an empty frame.
    for (A_long mode : {0, 4, -1}) {
        SetUp();
        // The fill leaves the marker value here, so transparent() holds only if the driver writes
        // the zeros itself. With a fill of 0 a skipped transfer would pass unseen.
        host.fillByte = 0xEE;
        f.popup(kParamMode, mode);
        EXPECT_EQ(render(), PF_Err_NONE) << mode;
        EXPECT_TRUE(transparent()) << mode;
    }
}

TEST_F(Render, CompositingComesLastAndItsCodeIsTheResult) {
    // A mode that draws nothing. The fake transfer writes no pixels either, so the frame can still
    // be checked for being transparent at the end.
    f.popup(kParamMode, 9);
    f.checkbox(kParamCompositeOverOriginal, 1);
    // A code the driver has no reason to produce itself, so getting it back shows that the
    // transfer's result is passed on unchanged.
    host.transferResult = PF_Interrupt_CANCEL;
    EXPECT_EQ(render(), PF_Interrupt_CANCEL);
    EXPECT_LT(host.find("pixels"), host.find("transfer"));
    EXPECT_LT(host.find("transfer"), host.find("unlock")) << "before the frame's objects go";
    // Addresses are compared, not contents: the call must get the host's own output world and the
    // input parameter's own layer.
    EXPECT_EQ(host.transfer.dst, &output);
    EXPECT_EQ(host.transfer.src_world, &f.defs[kParamInput].u.ld);
    EXPECT_TRUE(transparent());
}

TEST_F(Render, ZeroSizedOutputTransfersNothing) {
    for (auto size : {std::pair{0, 0}, std::pair{0, 7}, std::pair{9, 0}}) {
        output.width = size.first;
        output.height = size.second;
        // Only the log is cleared between sizes. The frame keeps its marker because no size here
        // may write to it: with no columns or no rows even the fill covers zero bytes.
        host.log.clear();
        EXPECT_EQ(render(), PF_Err_NONE) << size.first << "x" << size.second;
        EXPECT_NE(host.find("pixels"), -1);
        EXPECT_TRUE(untouched());
    }
}

TEST_F(Render, ASurfaceCairoCannotMakeIsAnErrorNotAnEmptyFrame) {
    // Wider than cairo's image surfaces go; the host's world itself is fine.
    std::vector<std::uint8_t> wide(40000 * 4 * 2, 0xEE);
    output.data = reinterpret_cast<PF_Pixel*>(wide.data());
    // Cairo's image surfaces stop at 32767 pixels a side. The buffer holds the full 40000 × 2
    // pixels, so the host's side is valid and only the surface can fail.
    output.width = 40000;
    output.height = 2;
    output.rowbytes = 40000 * 4;
    // Compositing is switched on so that the missing "transfer" entry below means it was skipped
    // after the failure, not that nobody asked for it.
    f.checkbox(kParamCompositeOverOriginal, 1);
    EXPECT_EQ(render(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.find("pixels"), -1) << "nothing transferred";
    EXPECT_EQ(host.find("transfer"), -1);
}

TEST_F(Render, NullPixelBaseIsAnError) {
    host.nullPixelBase = true;
    EXPECT_EQ(render(), PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(host.count("dispose"), 1) << "the scratch handle goes all the same";
}

// With Dash and Gap both 0 cairo refuses the pattern and the main context paints nothing; the
// handle lines still draw.
TEST_F(Render, AllZeroDashLeavesOnlyTheHandles) {
    f.checkbox(kParamDashEnable, 1);
    f.slider(kParamDashLength, 0);
    f.slider(kParamDashGap, 0);
    // The refused pattern is not reported as a render error. Cairo keeps an error in the context
    // where it arose, so the handles can draw only through a context of their own.
    ASSERT_EQ(render(), PF_Err_NONE);
    EXPECT_TRUE(transparent());
    f.checkbox(kParamHandlesEnable, 1);
    ASSERT_EQ(render(), PF_Err_NONE);
    EXPECT_FALSE(transparent());
}

// Rows in whole 32-bit words let cairo draw into the output itself; others get a surface of its own
// and the walk. Whatever the fill left, the two must give the same frame byte for byte.
TEST_F(Render, DrawingIntoTheOutputOrOntoASurfaceOfItsOwnGivesTheSameFrame) {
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
             // Past the right and bottom edges of the 100 × 60 frame, so both routes must also
             // clip alike.
             p.point(kParamEnd, 140, 70);
             p.checkbox(kParamTrimEnable, 1);
             p.slider(kParamTrimEnd, 60);
         }},
    };
    for (const auto& c : cases) {
        std::vector<std::uint8_t> pixels[2];
        // 408 and 402 bytes: 402 leaves a remainder of 2 when divided by 4, which sends the second
        // pass to a separate surface.
        const int rowbytes[2] = {kRowbytes, kWidth * 4 + 2};
        for (int k = 0; k < 2; ++k) {
            SetUp();
            c.set(f);
            host.fillByte = 0x5A;
            // SetUp has just laid the frame out in 408-byte rows, so the buffer, its pointer and
            // the row size are all set again for this pass.
            frame.assign(rowbytes[k] * kHeight, 0xEE);
            output.data = reinterpret_cast<PF_Pixel*>(frame.data());
            output.rowbytes = rowbytes[k];
            ASSERT_EQ(render(), PF_Err_NONE) << c.name;
            for (int y = 0; y < kHeight; ++y) {
                const std::uint8_t* row = frame.data() + y * rowbytes[k];
                // Only the 400 pixel bytes of each row are kept, giving 24000 bytes per pass, so
                // frames with different padding can be compared directly.
                pixels[k].insert(pixels[k].end(), row, row + kWidth * 4);
                for (int i = kWidth * 4; i < rowbytes[k]; ++i) ASSERT_EQ(row[i], 0xEE) << c.name << ": padding";
            }
        }
        EXPECT_EQ(pixels[0], pixels[1]) << c.name;
        // Two empty frames would also be equal, so at least one byte must differ from zero.
        EXPECT_NE(std::count(pixels[0].begin(), pixels[0].end(), 0), static_cast<std::ptrdiff_t>(pixels[0].size()))
            << c.name << ": something was drawn";
    }
}

// Values a host can hand over beyond the controls' ranges (expressions, old projects). The frame
// must come back without a crash or a read out of bounds; the sanitizer build checks the latter.
TEST_F(Render, OutOfRangeControlValuesRenderSafely) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct {
        const char* name;
        std::function<void(ParamFixture&)> set;
    } cases[] = {
        {"NaN Line Width", [](ParamFixture& p) { p.slider(kParamLineWidth, kNaN); }},
        {"infinite Curvature", [](ParamFixture& p) { p.slider(kParamCurvature, kInf); }},
        {"NaN Opacity with a radial gradient",
         [](ParamFixture& p) {
             p.checkbox(kParamGradientEnable, 1);
             p.popup(kParamGradientType, 2);
             p.slider(kParamOpacity, kNaN);
         }},
        {"End at -1e9 px", [](ParamFixture& p) { p.point(kParamEnd, -1e9, 1e9); }},
        {"Line Width 5000 with the outer stroke",
         [](ParamFixture& p) {
             p.slider(kParamLineWidth, 5000);
             p.checkbox(kParamStrokeEnable, 1);
         }},
        {"Additional Lines 1000, trimmed, symmetrical",
         [](ParamFixture& p) {
             p.slider(kParamAdditionalLines, 1000);
             p.checkbox(kParamTrimEnable, 1);
             p.checkbox(kParamSymmetrical, 1);
         }},
        {"Additional Lines 1e300, trimmed, Arc",
         [](ParamFixture& p) {
             p.popup(kParamMode, 2);
             // Too large for any integer type; in C++ converting such a double to an integer
             // without limiting it first is undefined behaviour.
             p.slider(kParamAdditionalLines, 1e300);
             p.checkbox(kParamTrimEnable, 1);
         }},
        {"NaN trim window in Pipe style",
         [](ParamFixture& p) {
             p.popup(kParamMode, 3);
             p.checkbox(kParamTrimEnable, 1);
             // NaN makes every ordered comparison false, so a limit written as plain comparisons
             // can let it through.
             p.slider(kParamTrimStart, kNaN);
         }},
        {"negative Stroke Width with Projecting caps and dashes",
         [](ParamFixture& p) {
             p.checkbox(kParamStrokeEnable, 1);
             p.slider(kParamStrokeWidth, -50);
             p.popup(kParamCapStyle, 3);
             p.checkbox(kParamDashEnable, 1);
         }},
        {"popups beyond their choices",
         [](ParamFixture& p) {
             p.popup(kParamBezierAxis, 7);
             p.popup(kParamCapStyle, 0);
             p.popup(kParamGradientType, 99);
             p.checkbox(kParamGradientEnable, 1);
         }},
    };
    for (const auto& c : cases) {
        SetUp();
        c.set(f);
        const PF_Err err = render();
        // Either a finished frame or the internal error will do, since cairo may refuse such
        // values. Any other code fails the case.
        EXPECT_TRUE(err == PF_Err_NONE || err == PF_Err_INTERNAL_STRUCT_DAMAGED) << c.name << ": " << err;
        for (int y = 0; y < kHeight; ++y) {
            // Checks the first byte after each row's pixels, the one a row written too long
            // reaches first.
            ASSERT_EQ(frame[y * kRowbytes + kWidth * 4], 0xEE) << c.name << ": padding untouched";
        }
    }
}

}  // namespace
}  // namespace spanlet
