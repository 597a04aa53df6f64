// The real hosts through the plugin, frame for frame against render: ffmpeg running the line
// export prints, melt the document export writes (with its defaults and with a thread per frame),
// and gst-launch-1.0. Each is skipped, saying so, only where its program is missing.
#include <gtest/gtest.h>

#include <filesystem>

#include "files/png_io.h"
#include "host_programs.h"
#include "render/video_out.h"
#include "support.h"

namespace frei0r::test {

namespace {

namespace fs = std::filesystem;
using hostsim::test::describe;
using hostsim::test::runCommand;
using hostsim::test::runTool;
using hostsim::test::ToolRun;

struct HostCase {
    const char* name;
    int width, height, frames;
    std::string fps;
    std::vector<std::vector<std::string>> commands;  // after new
    const char* layerColor;                          // nullptr: transparent
};

const std::string kPluginFolder = fs::path(SPANLET_FREI0R_PATH).parent_path().string();

void PrintTo(const HostCase& c, std::ostream* os) { *os << c.name; }

class HostFrames : public ::testing::TestWithParam<HostCase> {
protected:
    void SetUp() override {
        const HostCase& c = GetParam();
        // A name with a space, a quote, '$' and '&': the command, the document and the property must
        // carry it as it is.
        project = dir.file("it's $a & project.json");
        run({"new", project, "--size", std::to_string(c.width) + "x" + std::to_string(c.height), "--fps", c.fps,
             "--duration", std::to_string(c.frames), "--layer-name", "Curve", "--quiet"});
        for (std::vector<std::string> words : c.commands) {
            words.insert(words.begin() + 1, project);
            words.push_back("--quiet");
            run(words);
        }
        std::vector<std::string> render = {"render", project, "--out", dir.file("render/f_[###].png"), "--quiet"};
        if (c.layerColor) {
            solidLayer(c.layerColor);
            render.insert(render.end(), {"--input", dir.file("layer.png")});
        }
        fs::create_directories(dir.file("render"));
        run(render);
    }

    void run(const std::vector<std::string>& args) {
        const ToolRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }

    // The layer the hosts make from a colour, as a PNG for render's --input.
    void solidLayer(const std::string& hex) {
        const HostCase& c = GetParam();
        hostsim::Image image{c.width, c.height, {}};
        const unsigned v = std::stoul(hex.substr(1), nullptr, 16);
        for (int i = 0; i < c.width * c.height; ++i) {
            image.rgba.insert(image.rgba.end(), {std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8), std::uint8_t(v)});
        }
        hostsim::writePng(dir.file("layer.png"), image);
    }

    std::vector<std::string> exportArgs(const std::string& to, const std::string& out) const {
        std::vector<std::string> a = {"export", project, "--to", to, "--out", out};
        if (GetParam().layerColor) a.insert(a.end(), {"--layer-color", GetParam().layerColor});
        return a;
    }

    void expectFramesMatch(const std::string& folder) {
        for (int f = 0; f < GetParam().frames; ++f) {
            char name[32];
            std::snprintf(name, sizeof name, "/f_%03d.png", f);
            ASSERT_TRUE(fs::exists(folder + name)) << folder + name << " was not written";
            const hostsim::Image got = hostsim::readPng(folder + name), want = hostsim::readPng(dir.file("render") + name);
            ASSERT_EQ(got.width, want.width);
            ASSERT_EQ(got.height, want.height);
            EXPECT_TRUE(got.rgba == want.rgba) << folder << name << " differs from render's frame";
        }
    }

    hostsim::test::ScratchDir dir;
    std::string project;
};

TEST_P(HostFrames, FfmpegRunsTheExportedLine) {
    if (hostsim::findProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed (Debian's ffmpeg)";
    const std::string out = dir.file("ffmpeg out/f_[###].png");
    fs::create_directories(dir.file("ffmpeg out"));
    const ToolRun line = runTool(exportArgs("ffmpeg", out));
    ASSERT_EQ(line.exitCode, 0) << describe(line);
    ASSERT_EQ(line.out.find('\n'), line.out.size() - 1) << "one line:\n" << line.out;
    const ToolRun ran = runCommand({"sh", "-c", line.out}, hostEnvironment());
    ASSERT_EQ(ran.exitCode, 0) << describe(ran) << line.out;
    expectFramesMatch(dir.file("ffmpeg out"));
}

TEST_P(HostFrames, MeltRendersTheExportedDocument) {
    if (hostsim::findProgram("melt").empty()) GTEST_SKIP() << "melt is not installed (Debian's melt)";
    const ToolRun wrote = runTool(exportArgs("mlt", dir.file("p.mlt")));
    ASSERT_EQ(wrote.exitCode, 0) << describe(wrote);
    // With melt's defaults, and with one instance per thread and frames out of order.
    for (const std::string& extra : {std::string(), std::string("real_time=-4")}) {
        const std::string folder = dir.file("melt" + extra);
        fs::create_directories(folder);
        std::vector<std::string> argv = {"melt", "-quiet", dir.file("p.mlt"), "-consumer", "avformat:" + folder + "/f_%03d.png",
                                         "vcodec=png", "pix_fmt=rgba", "start_number=0"};
        if (!extra.empty()) argv.push_back(extra);
        const ToolRun ran = runCommand(argv, hostEnvironment({"FREI0R_PATH=" + kPluginFolder}));
        ASSERT_EQ(ran.exitCode, 0) << describe(ran);
        expectFramesMatch(folder);
    }
}

TEST_P(HostFrames, GStreamerDrawsWithTheProjectProperty) {
    if (hostsim::findProgram("gst-launch-1.0").empty()) GTEST_SKIP() << "gst-launch-1.0 is not installed (gstreamer1.0-tools)";
    const HostCase& c = GetParam();
    // videotestsrc's colour is 0xAARRGGBB.
    const std::string rgba = c.layerColor ? std::string(c.layerColor).substr(1) : "00000000";
    const std::string argb = "0x" + rgba.substr(6, 2) + rgba.substr(0, 6);
    const std::string caps = "video/x-raw,format=RGBA,width=" + std::to_string(c.width) + ",height=" +
                             std::to_string(c.height) + ",framerate=" + c.fps +
                             (c.fps.find('/') == std::string::npos ? "/1" : "");
    fs::create_directories(dir.file("gst"));
    const ToolRun ran = runCommand(
        {"gst-launch-1.0", "-q", "videotestsrc", "num-buffers=" + std::to_string(c.frames), "pattern=solid-color",
         "foreground-color=" + argb, "!", caps, "!", "frei0r-filter-spanlet", "project=" + project, "!", "pngenc", "!",
         "multifilesink", "location=" + dir.file("gst/f_%03d.png")},
        // A registry of its own: the plugin is scanned from this build, whatever a user's cache holds.
        hostEnvironment({"FREI0R_PATH=" + kPluginFolder, "GST_REGISTRY=" + dir.file("registry.bin")}));
    ASSERT_EQ(ran.exitCode, 0) << describe(ran);
    expectFramesMatch(dir.file("gst"));
}

INSTANTIATE_TEST_SUITE_P(
    Frei0rPlugin, HostFrames,
    ::testing::Values(
        // 330 wide: ffmpeg would repack its rows without the export's padding.
        HostCase{"StaticArc", 330, 90, 3, "30",
                 {{"set", "Mode=Arc", "Symmetrical=on", "Start=120,45", "End=300,80", "Enable Gradient=on", "Stroke/Enable=on",
                   "Enable Dash=on", "Additional Lines=2"}},
                 nullptr},
        // A trim keyed over the frames, End tied to a null whose Position is keyed, at 23.976 fps.
        HostCase{"KeyframedTrim", 200, 120, 8, "24000/1001",
                 {{"set", "Trim Paths/Enable=on", "Additional Lines=5", "Order Modifier=Random", "Easing=Expo"},
                  {"key", "Trim Paths/End@0=10", "Trim Paths/End@7=100"},
                  {"press", "Create Nulls"},
                  {"move", "Curve_Spanlet_End", "40,100", "--at", "0"},
                  {"move", "Curve_Spanlet_End", "180,20", "--at", "7"}},
                 nullptr},
        HostCase{"ManyLinesOverABackground", 256, 144, 4, "25",
                 {{"set", "Additional Lines=60", "Composite Over Original=on", "Line Width=1", "Opacity=70", "Start=10,72"},
                  {"key", "End@0=240,10", "End@3=240,130"}},
                 "#203040FF"}),
    [](const ::testing::TestParamInfo<HostCase>& info) { return info.param.name; });

}  // namespace

}  // namespace frei0r::test
