// Frames from the plugin against render's: parameters and projects, the frame's time, buffers of
// every shape a host hands over, and what a broken project leaves.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <limits>

#include "plugin_handle.h"
#include "render_reference.h"
#include "support.h"

namespace frei0r::test {

namespace {

using hostsim::Image;
using hostsim::test::ScratchDir;

// The first differing pixel, for a failure that says where.
std::string firstDifference(const Image& a, const Image& b) {
    // The sizes are checked first because the loop indexes b by a's length; an image of another
    // size could be read past its end.
    if (a.width != b.width || a.height != b.height) return "sizes differ";
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        if (std::memcmp(&a.rgba[i], &b.rgba[i], 4) != 0) {
            // Four bytes make a pixel, and the row follows from the width. In a frame 96 wide,
            // byte 400 is pixel 100, reported as (4, 1).
            const std::size_t p = i / 4;
            return "pixel (" + std::to_string(p % a.width) + ", " + std::to_string(p / a.width) + ") differs";
        }
    }
    // An empty string means equal, so callers compare the result with "" and a failing expectation
    // prints the position.
    return "";
}

// Each case states the same settings twice, once as the plugin's 0 to 1 parameters and once in the
// units of the set command. The two drawings have to agree, so a change to one list needs its
// counterpart in the other.
struct ParamCase {
    const char* name;
    std::function<void(PluginInstance&)> setParams;
    std::vector<std::string> sameInSet;  // the values as spanlet-host set takes them, hand-worked
    // Decides whether both sides draw over the same noise or over nothing.
    bool overLayer;
};

// gtest finds this by argument-dependent lookup and prints the case's name in failures instead of
// the struct's raw bytes.
void PrintTo(const ParamCase& c, std::ostream* os) { *os << c.name; }

class ParametersDraw : public ::testing::TestWithParam<ParamCase> {};

// The settings take two routes to one picture: setParams feeds the plugin instance, while
// sameInSet goes into a project file that the reference renders. Frame 0 of each is then compared
// pixel by pixel.
TEST_P(ParametersDraw, AsRenderDrawsTheSameValues) {
    const ParamCase& c = GetParam();
    ScratchDir dir;
    const std::string project = dir.file("same.json");
    std::vector<std::vector<std::string>> commands;
    // With no values, as in Defaults, no set command is issued and the project keeps what
    // makeProject gave it.
    if (!c.sameInSet.empty()) {
        commands.push_back({"set"});
        commands.back().insert(commands.back().end(), c.sameInSet.begin(), c.sameInSet.end());
    }
    // The project has the same size as the instance because positions are fractions on the
    // plugin's side and pixels in the project.
    makeProject(project, {"--size", "96x64"}, commands);
    PluginInstance instance(96, 64);
    c.setParams(instance);
    const Image layer = noiseLayer(96, 64, 7);
    // No layer is an empty Image for the plugin and a null pointer for the reference.
    const Image drawn = instance.frame(0, c.overLayer ? layer : Image{});
    const Image expected = renderReference(project, 0, 96, 64, c.overLayer ? &layer : nullptr);
    EXPECT_EQ(firstDifference(drawn, expected), "");
}

INSTANTIATE_TEST_SUITE_P(
    Frei0rPlugin, ParametersDraw,
    ::testing::Values(
        ParamCase{"Defaults", [](PluginInstance&) {}, {}, false},
        ParamCase{"ArcFanInColour",
                  [](PluginInstance& p) {
                      p.setDouble("Style/Mode", 0.5);
                      // The range is 0 to 5000, so 0.0008 gives 4.
                      p.setDouble("Style/Line Width", 0.0008);
                      // Channels scale by 255: 0.2, 0.4 and 0.6 become 51, 102 and 153, which is
                      // #336699.
                      p.setColor("Style/Color", 0.2f, 0.4f, 0.6f);
                      // Fractions of the 96x64 frame: 0.125 * 96 = 12 and 0.25 * 64 = 16.
                      p.setPosition("Start", 0.125, 0.25);
                      p.setPosition("End", 0.875, 0.75);
                      p.setDouble("Style/Additional Lines", 0.003);
                      p.setDouble("Style/Symmetrical", 1);
                  },
                  {"Mode=Arc", "Line Width=4", "Style/Color=#336699", "Start=12,16", "End=84,48", "Additional Lines=3",
                   "Symmetrical=on"},
                  false},
        // Arc allows Curvature 0 to 100 %: the interface update clamps 1000 % as set does.
        ParamCase{"CurvatureBeyondArcsRange",
                  [](PluginInstance& p) {
                      p.setDouble("Style/Mode", 0.5);
                      // The range runs from -1000 % to 1000 %, so 1.0 asks for 1000 %, well past
                      // what Arc accepts.
                      p.setDouble("Style/Curvature", 1.0);
                  },
                  {"Curvature=1000", "Mode=Arc"},
                  false},
        ParamCase{"PipeGradientDashesOverTheLayer",
                  [](PluginInstance& p) {
                      p.setDouble("Style/Mode", 1);
                      p.setDouble("Gradient Fill/Enable Gradient", 1);
                      p.setDouble("Gradient Fill/Gradient Type", 1);
                      p.setDouble("Dashes/Enable Dash", 1);
                      p.setDouble("Dashes/Dash", 0.006);
                      // A checkbox is on from 0.5, so 0.9 counts as on just as 1 does.
                      p.setDouble("Composite Over Original", 0.9);
                      p.setDouble("Opacity", 0.5);
                  },
                  {"Mode=Pipe", "Enable Gradient=on", "Gradient Type=Radial", "Enable Dash=on", "Dashes/Dash=6",
                   "Composite Over Original=on", "Opacity=50"},
                  true},
        ParamCase{"LineWithHandlesAndStroke",
                  [](PluginInstance& p) {
                      p.setDouble("Style/Handles/Enable", 1);
                      p.setDouble("Style/Stroke/Enable", 1);
                      p.setDouble("Style/Uniform Curvature", 0);
                      // -1000 + 0.45 * 2000 = -100 %.
                      p.setDouble("Style/Curvature End", 0.45);
                      p.setDouble("Cap Style", 0.1);
                  },
                  {"Handles/Enable=on", "Stroke/Enable=on", "Uniform Curvature=off", "Curvature End=-100", "Cap Style=Butt"},
                  false}),
    [](const ::testing::TestParamInfo<ParamCase>& info) { return info.param.name; });

// A trim animated over six frames at 30 fps, its End keyed from 0 to 100 %.
class ProjectFrames : public ::testing::Test {
protected:
    void SetUp() override {
        // A duration of 6 gives frames 0 to 5, so the two keys of Trim Paths/End lie on the first
        // and the last frame.
        makeProject(project, {"--size", "80x48", "--fps", "30", "--duration", "6"},
                    {{"set", "Trim Paths/Enable=on", "Additional Lines=4", "Multi-line Stagger=40", "Easing=Sine"},
                     {"key", "Trim Paths/End@0=0", "Trim Paths/End@5=100"}});
    }
    // dir has to stay declared before project, whose initialiser calls it; members are initialised
    // in declaration order.
    ScratchDir dir;
    std::string project = dir.file("trim.json");
};

TEST_F(ProjectFrames, FollowTheTimeToTheNearestFrame) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // The expected frame is seconds * 30 rounded to the nearest. 0.033333333 gives 0.99999999,
    // which truncation would turn into frame 0; 0.0499 gives 1.497 and stays at 1; 0.15 gives 4.5
    // and goes up to 5.
    const struct {
        double seconds;
        int frame;
    } cases[] = {
        {0, 0}, {1.0 / 30, 1}, {0.033333333, 1}, {0.066666665999999999, 2}, {0.1, 3}, {0.15, 5},
        // GStreamer truncates to nanoseconds, MLT divides exactly; times outside the composition
        // (ffmpeg's lost time is about -3e17) hold its ends.
        {0.0499, 1}, {-3.0744573456182586e+17, 0}, {kNaN, 0}, {kInf, 5}, {1e300, 5}, {-kInf, 0},
    };
    // One instance serves every row, so its time also jumps backwards, as from frame 5 at 0.15 s
    // to frame 1 at 0.0499 s.
    PluginInstance instance(80, 48);
    instance.setProject(project);
    for (const auto& c : cases) {
        EXPECT_EQ(firstDifference(instance.frame(c.seconds), renderReference(project, c.frame, 80, 48)), "")
            << "time " << c.seconds << " is frame " << c.frame;
    }
}

TEST_F(ProjectFrames, WinOverParametersSetAfterTheProject) {
    // GStreamer sets every parameter, defaults included, after "project" at the stream's start.
    PluginInstance instance(80, 48);
    instance.setProject(project);
    // Either of these would show if it reached the drawing: 1.0 is a line width of 5000, and the
    // next call would switch the trim off.
    instance.setDouble("Style/Line Width", 1.0);
    instance.setDouble("Trim Paths/Enable", 0);
    EXPECT_EQ(firstDifference(instance.frame(0.1), renderReference(project, 3, 80, 48)), "");
}

// The project is set once and its file is edited between two frames at the same time, so only the
// changed file can account for a different picture.
TEST_F(ProjectFrames, AreReadAgainWhenTheFileChanges) {
    PluginInstance instance(80, 48);
    instance.setProject(project);
    const Image before = instance.frame(0.1);
    const hostsim::test::ToolRun set = hostsim::test::runTool({"set", project, "Style/Color=#FF8000", "--quiet"});
    // Without a successful edit the comparisons below would mean nothing, so the test stops here.
    ASSERT_EQ(set.exitCode, 0) << hostsim::test::describe(set);
    const Image after = instance.frame(0.1);
    // Shows that the edit is visible in this frame at all; the next line then shows that the
    // picture is the edited project's.
    EXPECT_NE(firstDifference(before, after), "");
    EXPECT_EQ(firstDifference(after, renderReference(project, 3, 80, 48)), "");
}

TEST(Frei0rPlugin, PassesFramesThroughWhenTheProjectCannotBeDrawn) {
    ScratchDir dir;
    const std::string bad = dir.file("bad.json");
    // The JSON breaks off after a key, so the file can be read but not parsed.
    hostsim::test::writeFile(bad, "{\"format\": 3, \"composition\": ");
    const struct {
        const char* name;
        std::string path;
        // A fragment that has to occur in what the plugin writes to stderr.
        const char* says;
    } cases[] = {
        {"missing", dir.file("none.json"), "cannot read project"},
        {"malformed", bad, "bad.json"},
        {"a folder", dir.path, "is a directory"},
    };
    const Image layer = noiseLayer(24, 8, 3);
    for (const auto& c : cases) {
        PluginInstance instance(24, 8);
        instance.setProject(c.path);
        std::vector<Image> frames;
        const std::string said = capturedStderr([&] {
            // Three frames at successive times, so a message repeated for every frame would show
            // up in the captured text.
            for (int i = 0; i < 3; ++i) frames.push_back(instance.frame(i / 30.0, layer));
        });
        for (const Image& f : frames) EXPECT_EQ(f.rgba, layer.rgba) << c.name << ": the input comes out unchanged";
        EXPECT_NE(said.find(c.says), std::string::npos) << c.name << ": " << said;
        // The first newline has to be the last character, which means exactly one line. For empty
        // output both sides would be npos, so it is the check above that demands a message.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << c.name << ": said once, not once a frame:\n" << said;
    }
}

TEST(Frei0rPlugin, PassesThroughAFrameWiderThanCairoDraws) {
    // cairo draws at most 32767 pixels a side; the module refuses more, and the frame stays.
    const Image layer = noiseLayer(40000, 1, 9);
    PluginInstance instance(40000, 1);
    Image drawn;
    const std::string said = capturedStderr([&] { drawn = instance.frame(0, layer); });
    EXPECT_EQ(drawn.rgba, layer.rgba);
    EXPECT_NE(said.find("could not draw a 40000x1 frame"), std::string::npos) << said;
}

// The path is set before the file exists. A failed first frame must not settle the matter: the
// same instance, at the same time and without a second setProject, draws once the file is there.
TEST(Frei0rPlugin, DrawsOncePassedAProjectThatCameRight) {
    ScratchDir dir;
    const std::string project = dir.file("later.json");
    PluginInstance instance(40, 30);
    instance.setProject(project);
    // Capturing keeps the expected complaint out of the test's output; neither the text nor the
    // frame is needed.
    capturedStderr([&] { instance.frame(0); });
    makeProject(project, {"--size", "40x30"}, {{"set", "Line Width=3"}});
    EXPECT_EQ(firstDifference(instance.frame(0), renderReference(project, 0, 40, 30)), "");
}

// Output buffers with guard words around them, at an address a host may give (16-byte aligned, or
// only 4), in sizes down to one pixel.
TEST(Frei0rPlugin, WritesEveryPixelOfAnyFrameSizeAndNothingBeyond) {
    ScratchDir dir;
    const std::string project = dir.file("over.json");
    // Most of the frames below differ in size from this 330x10 project, and the reference is
    // rendered at each frame's own size.
    makeProject(project, {"--size", "330x10"},
                {{"set", "Composite Over Original=on", "Start=2,2", "End=300,8", "Additional Lines=2", "Line Width=3"}});
    constexpr std::uint32_t kGuard = 0xA5A5A5A5;
    const struct {
        int width, height;
        // Words added after the four leading guards. Those four are 16 bytes, so 0 keeps the
        // alignment of the vector's storage, while 1 and 3 leave the output aligned to 4 bytes
        // only.
        std::size_t offsetWords;
    } cases[] = {{1, 1, 0}, {7, 3, 1}, {24, 10, 0}, {330, 4, 3}, {64, 1, 1}, {330, 10, 0}};
    for (const auto& c : cases) {
        const std::size_t n = std::size_t(c.width) * c.height;
        const Image layer = noiseLayer(c.width, c.height, 11);
        PluginInstance instance(c.width, c.height);
        instance.setProject(project);
        // Layout: 4 + offsetWords guards, n pixels, 4 guards. For 7x3 with offset 1 that is 30
        // words, with pixels in 5 to 25 and guards in 0 to 4 and 26 to 29.
        std::vector<std::uint32_t> in(n), buffer(n + 8 + c.offsetWords, kGuard);
        std::memcpy(in.data(), layer.rgba.data(), n * 4);
        std::uint32_t* out = buffer.data() + 4 + c.offsetWords;
        // update is called directly because the test has to choose the output address itself.
        pluginApi().update(instance.handle(), 0, in.data(), out);
        for (std::size_t i = 0; i < 4 + c.offsetWords; ++i) EXPECT_EQ(buffer[i], kGuard) << c.width << "x" << c.height;
        for (std::size_t i = 4 + c.offsetWords + n; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kGuard) << c.width << "x" << c.height;
        Image drawn{c.width, c.height, std::vector<std::uint8_t>(n * 4)};
        // The pixels are copied as bytes, so their channel order does not depend on how the
        // machine stores a word.
        std::memcpy(drawn.rgba.data(), out, n * 4);
        EXPECT_EQ(firstDifference(drawn, renderReference(project, 0, c.width, c.height, &layer)), "")
            << c.width << "x" << c.height;
    }
}

TEST(Frei0rPlugin, DrawsOverItsInputWhenTheHostPassesOneBufferAsBoth) {
    ScratchDir dir;
    const std::string project = dir.file("same.json");
    makeProject(project, {"--size", "64x40"}, {{"set", "Composite Over Original=on", "Additional Lines=3"}});
    const Image layer = noiseLayer(64, 40, 5);
    PluginInstance instance(64, 40);
    instance.setProject(project);
    std::vector<std::uint32_t> frame(64 * 40);
    std::memcpy(frame.data(), layer.rgba.data(), frame.size() * 4);
    // Input and output are the same memory, so the layer's pixels have to be used before the
    // drawing replaces them.
    pluginApi().update(instance.handle(), 0, frame.data(), frame.data());
    Image drawn{64, 40, std::vector<std::uint8_t>(frame.size() * 4)};
    std::memcpy(drawn.rgba.data(), frame.data(), drawn.rgba.size());
    EXPECT_EQ(firstDifference(drawn, renderReference(project, 0, 64, 40, &layer)), "");
    // No input at all is a transparent one.
    std::vector<std::uint32_t> out(64 * 40, 0xDEADBEEF);
    pluginApi().update(instance.handle(), 0, nullptr, out.data());
    Image alone{64, 40, std::vector<std::uint8_t>(out.size() * 4)};
    std::memcpy(alone.rgba.data(), out.data(), alone.rgba.size());
    EXPECT_EQ(firstDifference(alone, renderReference(project, 0, 64, 40)), "");
}

// The first two fields of statm are total and resident size in pages. With 4096-byte pages the
// factor is 4, so 2500 resident pages give 10000 KiB.
long residentKiB() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

TEST(Frei0rPlugin, MakesAndDestroysThousandsOfInstancesWithoutGrowing) {
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine; its leak check covers this build";
#endif
    ScratchDir dir;
    const std::string project = dir.file("cycle.json");
    makeProject(project, {"--size", "32x32"}, {{"set", "Additional Lines=2"}});
    auto cycles = [&](int count) {
        for (int i = 0; i < count; ++i) {
            PluginInstance instance(32, 32);
            // Odd rounds load the project and even ones draw from parameters alone, so both ways
            // of setting up an instance are repeated.
            if (i % 2) instance.setProject(project);
            instance.setDouble("Style/Line Width", (i % 7) / 1000.0);
            instance.frame(i / 30.0);
        }
    };
    cycles(200);  // the allocator's pools and the module's first calls settle
    const long before = residentKiB();
    cycles(3000);
    // 1024 KiB over 3000 instances is about 350 bytes each. Losing one 32x32 frame of 4096 bytes
    // per instance would add some 12000 KiB.
    EXPECT_LT(residentKiB() - before, 1024) << "KiB gained over 3000 instances";
}

}  // namespace

}  // namespace frei0r::test
