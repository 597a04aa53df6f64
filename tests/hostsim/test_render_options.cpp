// render's options as users of ffmpeg and ImageMagick type them: -j, the encoders' quality and
// speed, how often an animation plays; each checked in the file ffmpeg wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "support.h"

namespace hostsim {
namespace {

using test::describe;
using test::runTool;
using test::ToolRun;

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class RenderOptions : public ::testing::Test {
protected:
    void SetUp() override {
        project = dir.file("p.json");
        ToolRun made = runTool({"new", project, "--size", "64x36", "--fps", "10", "--duration", "4"});
        ASSERT_EQ(made.exitCode, 0) << describe(made);
    }
    test::ScratchDir dir;
    std::string project;
};

TEST_F(RenderOptions, VideoOptionsOutsideTheirKindOrRangeAreRefusedBeforeAnyFrame) {
    struct Case {
        const char* out;
        std::vector<std::string> options;
        const char* said;
    } cases[] = {
        {"a.mp4", {"--crf", "52"}, "--crf 52 is outside 0 to 51 for H.264 MP4"},
        {"a.webm", {"--crf", "64"}, "--crf 64 is outside 0 to 63 for VP9 WebM"},
        {"a.mov", {"--crf", "20"}, "ProRes 4444 MOV has no such setting"},
        {"a.webm", {"--preset", "fast"}, "--preset chooses x264's speed for .mp4 videos"},
        {"a.mp4", {"--preset", "quick"}, "\"quick\" is not one of x264's presets: ultrafast, superfast"},
        {"a.mp4", {"--loop", "2"}, "--loop says how often a .gif or an animated .png plays"},
        {"a.gif", {"--loop", "-1"}, "--loop -1 is not a number of plays 0 (for ever) to 65535"},
        {"f_[#].png", {"--crf", "20"}, "--crf, --preset and --loop are for videos"},
        {"still.png", {"--loop", "2"}, "--crf, --preset and --loop are for videos"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", project, "--out", dir.file(c.out)};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 1) << c.said << "\n" << describe(r);
        EXPECT_TRUE(mentions(r.err, c.said)) << describe(r);
    }
    // Nothing was begun for any of them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path), {}), 1);
}

// x264 writes its settings into the stream: the quality and the preset's choices can be read back.
TEST_F(RenderOptions, CrfAndPresetReachTheEncoder) {
    struct Case {
        std::vector<std::string> options;
        const char* setting;
    } cases[] = {
        {{}, "crf=18.0"},
        {{}, "subme=7"},  // medium
        {{"--crf", "40"}, "crf=40.0"},
        {{"--preset", "ultrafast"}, "subme=0"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", project, "--out", dir.file("a.mp4"), "-y"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ToolRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        EXPECT_TRUE(mentions(test::readFile(dir.file("a.mp4")), c.setting)) << c.setting;
    }
}

// The plays as the files carry them: a GIF's loop count is the repeats after the first play (and
// a GIF without one plays once), an APNG's acTL counts the plays themselves.
TEST_F(RenderOptions, LoopSetsHowOftenAGifOrAnApngPlays) {
    auto gifRepeats = [](const std::string& bytes) -> int {
        const auto at = bytes.find("NETSCAPE2.0");
        if (at == std::string::npos) return -1;
        return static_cast<unsigned char>(bytes[at + 13]) | static_cast<unsigned char>(bytes[at + 14]) << 8;
    };
    auto apngPlays = [](const std::string& bytes) -> int {
        const auto at = bytes.find("acTL");
        if (at == std::string::npos) return -2;
        int n = 0;
        for (int i = 0; i < 4; ++i) n = n << 8 | static_cast<unsigned char>(bytes[at + 8 + i]);
        return n;
    };
    struct Case {
        const char* loop;  // nullptr: not given
        int gifRepeats;    // -1: no loop block
        int apngPlays;
    } cases[] = {{nullptr, 0, 0}, {"0", 0, 0}, {"1", -1, 1}, {"3", 2, 3}};
    for (const Case& c : cases) {
        for (const char* name : {"a.gif", "a.png"}) {
            std::vector<std::string> args = {"render", project, "--out", dir.file(name), "-y"};
            if (std::string(name) == "a.png") args.push_back("--apng");
            if (c.loop) args.insert(args.end(), {"--loop", c.loop});
            ToolRun r = runTool(args);
            ASSERT_EQ(r.exitCode, 0) << describe(r);
            const std::string bytes = test::readFile(dir.file(name));
            if (std::string(name) == "a.gif") {
                EXPECT_EQ(gifRepeats(bytes), c.gifRepeats) << (c.loop ? c.loop : "default");
            } else {
                EXPECT_EQ(apngPlays(bytes), c.apngPlays) << (c.loop ? c.loop : "default");
            }
        }
    }
}

TEST_F(RenderOptions, DashJIsJobs) {
    ToolRun r = runTool({"render", project, "--out", dir.file("f_[#].png"), "-j", "2", "--json"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(nlohmann::json::parse(r.out)["jobs"], 2);
}

}  // namespace
}  // namespace hostsim
