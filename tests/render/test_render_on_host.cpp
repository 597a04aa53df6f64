// The render command through the substitute host and the real module: host input, refused suites,
// step order, failure codes, clean-up and row padding, as a host sees them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "host/host.h"
#include "project/project.h"
#include "render/frame_render.h"
#include "project/values.h"

namespace spanlet {
namespace {

using hostsim::CommandReport;

// Bytes the test writes into every world before a render: anything the module leaves alone keeps them.
constexpr std::uint8_t kUntouched = 0xEE;

struct World {
    std::vector<std::uint8_t> bytes;
    PF_LayerDef def{};
};

World makeWorld(int width, int height, int rowbytes, std::uint8_t fill) {
    World w;
    w.bytes.assign(std::size_t(rowbytes) * height, fill);
    w.def.data = reinterpret_cast<PF_Pixel*>(w.bytes.data());
    w.def.width = width;
    w.def.height = height;
    w.def.rowbytes = rowbytes;
    w.def.extent_hint = PF_Rect{0, 0, width, height};
    return w;
}

int count(const CommandReport& r, const std::string& name) {
    const auto names = hostsim::callNames(r);
    return int(std::count(names.begin(), names.end(), name));
}

// Position of the first call of that name in the log, or -1.
int position(const CommandReport& r, const std::string& name) {
    const auto names = hostsim::callNames(r);
    const auto it = std::find(names.begin(), names.end(), name);
    return it == names.end() ? -1 : int(it - names.begin());
}

bool equal(PF_Pixel a, PF_Pixel b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

// A frame of 100 × 60 pixels with 8 bytes of padding per row, Start (25, 25) and End (75, 45), every
// other control at its default. The input layer holds a pattern of opaque and translucent pixels.
class RenderOnHost : public ::testing::Test {
public:
    static constexpr int kWidth = 100, kHeight = 60, kRowbytes = 100 * 4 + 8;

    void SetUp() override {
        host.start();
        hostsim::ProjectSettings settings;
        settings.width = kWidth;
        settings.height = kHeight;
        project = hostsim::newProject(host.controls(), settings);
        set({"Start=25,25", "End=75,45"});
        output = makeWorld(kWidth, kHeight, kRowbytes, kUntouched);
        input = makeWorld(kWidth, kHeight, kRowbytes, kUntouched);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                input.def.data[y * (kRowbytes / 4) + x] =
                    PF_Pixel{A_u_char(y < kHeight / 2 ? 255 : 100), A_u_char(2 * x), A_u_char(4 * y), 200};
            }
        }
        options = hostsim::CommandOptions{};
        options.layerWidth = kWidth;
        options.layerHeight = kHeight;
    }

    void set(const std::vector<std::string>& assignments) {
        hostsim::applyAssignments(project, host.controls(), assignments);
    }
    const hostsim::Control& control(const std::string& name) const {
        return hostsim::resolveControl(host.controls(), name);
    }
    // A value no control would take from the user, as an expression or an old project hands it over.
    hostsim::ControlValue& raw(const std::string& name) {
        return hostsim::effectInstance(project).values[control(name).id];
    }

    // One render command; spoil changes params[] or the output before it is sent. Whatever the
    // outcome, the host must get back every suite and handle, see no misuse, find the row padding
    // and the input layer as they were.
    CommandReport render(const std::function<void(std::vector<PF_ParamDef*>&, hostsim::ParamBlock&)>& spoil = {}) {
        hostsim::ParamBlock block(host.controls(), hostsim::effectInstance(project), input.def, {1, 1}, kWidth,
                                  kHeight);
        std::vector<PF_ParamDef*> params(block.data(), block.data() + block.size());
        if (spoil) spoil(params, block);
        const std::vector<std::uint8_t> inputBefore = input.bytes;
        const CommandReport r = host.run(PF_Cmd_RENDER, options, params.data(), &output.def);
        EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
        EXPECT_TRUE(input.bytes == inputBefore) << "the input layer changed";
        EXPECT_TRUE(paddingIntact()) << "the module wrote into the row padding";
        return r;
    }

    PF_Pixel pixel(int x, int y) const { return output.def.data[y * (kRowbytes / 4) + x]; }
    PF_Pixel inputPixel(int x, int y) const { return input.def.data[y * (kRowbytes / 4) + x]; }

    bool untouched() const {
        return std::all_of(output.bytes.begin(), output.bytes.end(), [](std::uint8_t b) { return b == kUntouched; });
    }
    bool paddingIntact() const {
        for (int y = 0; y < kHeight; ++y) {
            for (int i = kWidth * 4; i < kRowbytes; ++i) {
                if (output.bytes[y * kRowbytes + i] != kUntouched) return false;
            }
        }
        return true;
    }
    // Every pixel transparent black.
    bool transparent() const {
        for (int y = 0; y < kHeight; ++y) {
            for (int i = 0; i < kWidth * 4; ++i) {
                if (output.bytes[y * kRowbytes + i] != 0) return false;
            }
        }
        return true;
    }
    bool showsTheLayer() const {
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                if (!equal(pixel(x, y), inputPixel(x, y))) return false;
            }
        }
        return true;
    }

    hostsim::Host host{SPANLET_MODULE_PATH};
    hostsim::Project project;
    hostsim::CommandOptions options;
    World output, input;
};

constexpr PF_Pixel kClear{0, 0, 0, 0};
constexpr PF_Pixel kGrey{255, 128, 128, 128};  // the default line colour, opaque

TEST_F(RenderOnHost, WithoutABasicSuiteNothingIsTouched) {
    options.basicSuite = false;
    const CommandReport r = render();
    EXPECT_EQ(r.result, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_TRUE(untouched());
}

TEST_F(RenderOnHost, UnusableHostInputIsRefusedBeforeAnythingIsTouched) {
    struct {
        const char* name;
        std::function<void(RenderOnHost&, std::vector<PF_ParamDef*>&)> spoil;
    } cases[] = {
        {"a missing parameter", [](RenderOnHost& t, auto& p) { p[t.control("Bottom").index] = nullptr; }},
        {"a missing input layer", [](RenderOnHost&, auto& p) { p[0] = nullptr; }},
        {"negative width", [](RenderOnHost& t, auto&) { t.output.def.width = -1; }},
        {"negative height", [](RenderOnHost& t, auto&) { t.output.def.height = -3; }},
        {"rows overlapping", [](RenderOnHost& t, auto&) { t.output.def.rowbytes = kWidth * 4 - 4; }},
        {"negative rowbytes", [](RenderOnHost& t, auto&) { t.output.def.rowbytes = -kRowbytes; }},
    };
    for (const auto& c : cases) {
        SetUp();
        const CommandReport r = render([&](auto& params, auto&) { c.spoil(*this, params); });
        EXPECT_EQ(r.result, PF_Err_BAD_CALLBACK_PARAM) << c.name;
        EXPECT_TRUE(r.calls.empty()) << c.name;
        EXPECT_TRUE(untouched()) << c.name;
    }
}

// The host's refusal code is not what the module returns: a refused suite is always 516.
TEST_F(RenderOnHost, RefusedSuitesEndTheCommandWith516) {
    struct {
        const char* suite;
        bool composite;
        bool outputCleared;
    } cases[] = {
        {"PF ColorParamSuite 1", false, false},  // read first: the output is not even cleared
        {"PF Handle Suite 2", false, true},
        {"PF World Transform Suite 1", true, true},
    };
    for (const auto& c : cases) {
        SetUp();
        set({std::string("Composite Over Original=") + (c.composite ? "on" : "off")});
        options.faults = {hostsim::failCall(std::string("AcquireSuite ") + c.suite, 1)};
        const CommandReport r = render();
        EXPECT_EQ(r.result, PF_Err_BAD_CALLBACK_PARAM) << c.suite;
        EXPECT_EQ(position(r, "fill") != -1, c.outputCleared) << c.suite;
        if (!c.outputCleared) {
            EXPECT_TRUE(untouched()) << c.suite;
        }
        EXPECT_EQ(count(r, "transfer_rect"), 0) << c.suite;
    }
}

TEST_F(RenderOnHost, StepsInOrderAndTheDefaultFrameDrawsItsCurve) {
    const CommandReport r = render();
    ASSERT_EQ(r.result, PF_Err_NONE);
    // Five colours (which one is read when is checked on the record fill), then the frame.
    const std::vector<std::string> calls = {
        "AcquireSuite PF ColorParamSuite 1",    "PF_GetFloatingPointColorFromColorDef",
        "PF_GetFloatingPointColorFromColorDef", "PF_GetFloatingPointColorFromColorDef",
        "PF_GetFloatingPointColorFromColorDef", "PF_GetFloatingPointColorFromColorDef",
        "ReleaseSuite PF ColorParamSuite 1",    "fill",
        "AcquireSuite PF Handle Suite 2",       "host_new_handle",
        "host_lock_handle",                     "get_pixel_data8",
        "host_unlock_handle",                   "host_dispose_handle",
        "ReleaseSuite PF Handle Suite 2"};
    EXPECT_EQ(hostsim::callNames(r), calls);
    EXPECT_TRUE(equal(pixel(25, 25), kGrey)) << "the curve leaves Start in its colour";
    EXPECT_TRUE(equal(pixel(50, 35), kGrey)) << "and passes the midpoint";
    EXPECT_TRUE(equal(pixel(0, 0), kClear));
    EXPECT_TRUE(equal(pixel(99, 59), kClear));
    EXPECT_TRUE(equal(pixel(50, 10), kClear));
}

// Without compositing nothing shows; with it, exactly the input layer.
TEST_F(RenderOnHost, ModeOutsideTheStylesDrawsNothing) {
    for (A_long mode : {0, 4, -1}) {
        for (bool composite : {false, true}) {
            SetUp();
            raw("Mode").integer = mode;
            set({std::string("Composite Over Original=") + (composite ? "on" : "off")});
            EXPECT_EQ(render().result, PF_Err_NONE) << mode;
            EXPECT_TRUE(composite ? showsTheLayer() : transparent()) << mode << (composite ? " over the layer" : "");
        }
    }
}

TEST_F(RenderOnHost, CompositingPutsTheLayerBehindTheDrawingAndItsCodeIsTheResult) {
    set({"Composite Over Original=on"});
    const CommandReport r = render();
    ASSERT_EQ(r.result, PF_Err_NONE);
    EXPECT_LT(position(r, "get_pixel_data8"), position(r, "transfer_rect")) << "behind the finished drawing";
    EXPECT_LT(position(r, "transfer_rect"), position(r, "host_unlock_handle")) << "before the frame's objects go";
    EXPECT_TRUE(equal(pixel(25, 25), kGrey)) << "the opaque curve covers the layer";
    EXPECT_TRUE(equal(pixel(0, 0), inputPixel(0, 0))) << "the layer shows where nothing is drawn";
    EXPECT_TRUE(equal(pixel(99, 59), inputPixel(99, 59)));

    SetUp();
    set({"Composite Over Original=on"});
    options.faults = {hostsim::failCall("transfer_rect", PF_Interrupt_CANCEL)};
    const CommandReport cancelled = render();
    EXPECT_EQ(cancelled.result, PF_Interrupt_CANCEL);
    EXPECT_TRUE(equal(pixel(25, 25), kGrey)) << "the drawing stays";
    EXPECT_TRUE(equal(pixel(0, 0), kClear));
}

TEST_F(RenderOnHost, ZeroSizedOutputTransfersNothing) {
    for (auto size : {std::pair{0, 0}, std::pair{0, 7}, std::pair{9, 0}}) {
        for (bool nullBase : {false, true}) {
            SetUp();
            output.def.width = size.first;
            output.def.height = size.second;
            // With no pixels to write, a missing pixel base is no error.
            if (nullBase) options.faults = {hostsim::failCall("get_pixel_data8", PF_Err_OUT_OF_MEMORY)};
            const CommandReport r = render();
            EXPECT_EQ(r.result, PF_Err_NONE) << size.first << "x" << size.second << (nullBase ? ", null base" : "");
            EXPECT_EQ(count(r, "get_pixel_data8"), 1);
            EXPECT_TRUE(untouched()) << size.first << "x" << size.second;
        }
    }
}

TEST_F(RenderOnHost, ASurfaceCairoCannotMakeIsAnErrorNotAnEmptyFrame) {
    // Wider than cairo's image surfaces go; the host's world itself is fine.
    World wide = makeWorld(40000, 2, 40000 * 4, kUntouched);
    set({"Composite Over Original=on"});
    hostsim::ParamBlock block(host.controls(), hostsim::effectInstance(project), input.def, {1, 1}, kWidth, kHeight);
    const CommandReport r = host.run(PF_Cmd_RENDER, options, block.data(), &wide.def);
    EXPECT_EQ(r.result, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
    EXPECT_EQ(count(r, "get_pixel_data8"), 0) << "nothing transferred";
    EXPECT_EQ(count(r, "transfer_rect"), 0);
}

// cairo runs out of memory for a stroke about 1e15 px wide on any frame; the render must say so
// and leave the host's fill, whether cairo drew into the host's rows or on a surface of its own.
TEST_F(RenderOnHost, AStrokeCairoHasNoMemoryForIsAnErrorAndLeavesTheFill) {
    struct {
        const char* name;
        int rowbytes;
    } layouts[] = {{"rows in whole words", kRowbytes}, {"rows not in words", kWidth * 4 + 3}};
    for (const auto& layout : layouts) {
        set({"Mode=Pipe", "Stroke/Enable=on"});
        raw("Stroke/Width").number = 0x1p50;
        World frame = makeWorld(kWidth, kHeight, layout.rowbytes, kUntouched);
        hostsim::ParamBlock block(host.controls(), hostsim::effectInstance(project), input.def, {1, 1}, kWidth,
                                  kHeight);
        const CommandReport r = host.run(PF_Cmd_RENDER, options, block.data(), &frame.def);
        EXPECT_EQ(r.result, PF_Err_INTERNAL_STRUCT_DAMAGED) << layout.name;
        EXPECT_TRUE(hostsim::isClean(r)) << layout.name << ": " << hostsim::leftoverSummary(r);
        for (int y = 0; y < kHeight; ++y) {
            const auto row = frame.bytes.begin() + std::ptrdiff_t(y) * layout.rowbytes;
            EXPECT_TRUE(std::all_of(row, row + kWidth * 4, [](std::uint8_t b) { return b == 0; }))
                << layout.name << ": row " << y << " holds more than the host's fill";
        }
    }
}

// The code get_pixel_data8 returns is not consulted; the null base it leaves is what counts.
TEST_F(RenderOnHost, NullPixelBaseIsAnErrorAndWritesNothing) {
    set({"Composite Over Original=on"});
    options.faults = {hostsim::failCall("get_pixel_data8", PF_Err_OUT_OF_MEMORY)};
    const CommandReport r = render();
    EXPECT_EQ(r.result, PF_Err_INTERNAL_STRUCT_DAMAGED);
    EXPECT_EQ(count(r, "host_dispose_handle"), 1) << "the scratch handle goes all the same";
    EXPECT_EQ(count(r, "transfer_rect"), 0);
    EXPECT_TRUE(transparent()) << "cleared by fill, and no drawing arrives by another way";
}

// The scratch pixel falls back to a buffer of the module's own; the frame must not show it.
TEST_F(RenderOnHost, WithoutAUsableHostHandleTheFrameIsTheSame) {
    const CommandReport normal = render();
    ASSERT_EQ(normal.result, PF_Err_NONE);
    const std::vector<std::uint8_t> expected = output.bytes;
    struct {
        const char* name;
        const char* fails;
        int disposals;  // a handle made but not locked still goes back
    } cases[] = {{"no handle", "host_new_handle", 0}, {"a handle that does not lock", "host_lock_handle", 1}};
    for (const auto& c : cases) {
        SetUp();
        options.faults = {hostsim::failCall(c.fails, PF_Err_OUT_OF_MEMORY)};
        const CommandReport r = render();
        EXPECT_EQ(r.result, PF_Err_NONE) << c.name;
        EXPECT_TRUE(output.bytes == expected) << c.name;
        EXPECT_EQ(count(r, "host_unlock_handle"), 0) << c.name;
        EXPECT_EQ(count(r, "host_dispose_handle"), c.disposals) << c.name;
    }
}

// With Dash and Gap both 0 cairo refuses the pattern and the main context paints nothing; the
// handle lines still draw.
TEST_F(RenderOnHost, AllZeroDashLeavesOnlyTheHandles) {
    set({"Enable Dash=on", "Dash=0", "Gap=0"});
    ASSERT_EQ(render().result, PF_Err_NONE);
    EXPECT_TRUE(transparent());
    SetUp();
    set({"Enable Dash=on", "Dash=0", "Gap=0", "Handles/Enable=on"});
    ASSERT_EQ(render().result, PF_Err_NONE);
    EXPECT_FALSE(transparent());
}

// Values a host can hand over beyond the controls' ranges (expressions, old projects). The frame
// must come back without a crash, a leak or a read out of bounds; the sanitizer build checks the
// last.
TEST_F(RenderOnHost, OutOfRangeControlValuesRenderSafely) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct {
        const char* name;
        std::function<void(RenderOnHost&)> set;
        std::function<void(RenderOnHost&, hostsim::ParamBlock&)> spoil;
    } cases[] = {
        {"NaN Line Width", [](RenderOnHost& t) { t.raw("Line Width").number = kNaN; }, {}},
        {"infinite Curvature", [](RenderOnHost& t) { t.raw("Style/Curvature").number = kInf; }, {}},
        {"NaN Opacity with a radial gradient",
         [](RenderOnHost& t) {
             t.set({"Enable Gradient=on", "Gradient Type=Radial"});
             t.raw("Opacity").number = kNaN;
         },
         {}},
        // The farthest a 16.16 point reaches: -32768 and +32768 px.
        {"End at the ends of 16.16", {},
         [](RenderOnHost& t, hostsim::ParamBlock& b) {
             b.at(t.control("End").index).u.td.x_value = std::numeric_limits<PF_Fixed>::min();
             b.at(t.control("End").index).u.td.y_value = std::numeric_limits<PF_Fixed>::max();
         }},
        {"Line Width 5000 with the outer stroke",
         [](RenderOnHost& t) { t.set({"Line Width=5000", "Stroke/Enable=on"}); }, {}},
        {"Additional Lines 1000, trimmed, symmetrical",
         [](RenderOnHost& t) { t.set({"Additional Lines=1000", "Trim Paths/Enable=on", "Symmetrical=on"}); }, {}},
        {"Additional Lines 1e300, trimmed, Arc",
         [](RenderOnHost& t) {
             t.set({"Mode=Arc", "Trim Paths/Enable=on"});
             t.raw("Additional Lines").number = 1e300;
         },
         {}},
        {"NaN trim window in Pipe style",
         [](RenderOnHost& t) {
             t.set({"Mode=Pipe", "Trim Paths/Enable=on"});
             t.raw("Trim Paths/Start").number = kNaN;
         },
         {}},
        {"negative Stroke Width with Projecting caps and dashes",
         [](RenderOnHost& t) {
             t.set({"Stroke/Enable=on", "Cap Style=Projecting", "Enable Dash=on"});
             t.raw("Stroke/Width").number = -50;
         },
         {}},
        {"popups beyond their choices",
         [](RenderOnHost& t) {
             t.set({"Enable Gradient=on"});
             t.raw("Bezier Axis").integer = 7;
             t.raw("Cap Style").integer = 0;
             t.raw("Gradient Type").integer = 99;
         },
         {}},
    };
    for (const auto& c : cases) {
        SetUp();
        if (c.set) c.set(*this);
        const CommandReport r = render([&](auto&, hostsim::ParamBlock& block) {
            if (c.spoil) c.spoil(*this, block);
        });
        EXPECT_TRUE(r.result == PF_Err_NONE || r.result == PF_Err_INTERNAL_STRUCT_DAMAGED)
            << c.name << ": " << r.result;
    }
}

}  // namespace
}  // namespace spanlet
