// render's options as users of ffmpeg and ImageMagick type them: -j, the encoders' quality and
// speed, how often an animation plays; each checked in the file ffmpeg wrote.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>

#include "files/png_io.h"
#include "small_project.h"

namespace hostsim {
namespace {

using test::describe;
using test::runCommand;
using test::runTool;
using test::ToolRun;

using test::mentions;
using RenderOptions = test::SmallProject;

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

// A sequence's frames are named as the pattern says: its extension is their kind, so a .jpg
// pattern (which used to get PNG bytes) is refused, and "%%" is one '%' in every name.
TEST_F(RenderOptions, ASequencePatternsExtensionIsItsFramesKind) {
    struct Case {
        const char* pattern;
        int exitCode;
        const char* said;       // in what it printed
        const char* firstFile;  // written for frame 0; nullptr: nothing is written
    } cases[] = {
        {"x_[####].jpg", 1, ".jpg frames are not a kind spanlet-host writes; a sequence is .png frames", nullptr},
        {"x_%04d.tiff", 1, ".tiff frames are not a kind", nullptr},
        {"x_[####]", 1, "no extension; a sequence is .png frames", nullptr},
        {"x_[##].PNG", 0, "wrote 4 frames", "x_00.PNG"},
        {"100%%_[##].png", 0, "wrote 4 frames", "100%_00.png"},
        {"a%%_%03d.png", 0, "wrote 4 frames", "a%_000.png"},
    };
    for (const Case& c : cases) {
        test::ScratchDir out;
        ToolRun r = runTool({"render", project, "--out", out.file(c.pattern)});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.pattern << "\n" << describe(r);
        EXPECT_TRUE(mentions(r.out + r.err, c.said)) << describe(r);
        const auto files = std::distance(std::filesystem::directory_iterator(out.path), {});
        if (!c.firstFile) {
            EXPECT_EQ(files, 0) << c.pattern;
            continue;
        }
        EXPECT_EQ(files, 4) << c.pattern;
        EXPECT_EQ(test::readFile(out.file(c.firstFile)).substr(0, 4), "\x89PNG") << c.pattern;
    }
}

// "Over" of a straight-alpha pixel onto an opaque colour, rounded to nearest: the definition the
// expectations below are made from.
std::array<int, 4> overOpaque(const std::uint8_t* p, std::array<int, 3> under) {
    std::array<int, 4> out{0, 0, 0, 255};
    for (int i = 0; i < 3; ++i) out[i] = int(std::lround((p[i] * p[3] + under[i] * (255 - p[3])) / 255.0));
    return out;
}

// --background puts every frame over the colour, a still's as a sequence's; with an alpha of its
// own, the frame over it and then over black is the frame over (it over black), as "over" is
// associative.
TEST_F(RenderOptions, BackgroundIsUnderEveryFrame) {
    ASSERT_EQ(runTool({"set", project, "Line Width=9", "Additional Lines=2", "Opacity=60"}).exitCode, 0);
    ASSERT_EQ(runTool({"render", project, "--out", dir.file("plain.png")}).exitCode, 0);
    for (const char* colour : {"navy", "#FF000080"}) {
        for (const std::vector<std::string>& out : {std::vector<std::string>{"--out", dir.file("bg.png")},
                                                     {"--out", dir.file("bg_[#].png"), "--frames", "0"}}) {
            std::vector<std::string> args = {"render", project, "--background", colour, "-y"};
            args.insert(args.end(), out.begin(), out.end());
            ToolRun r = runTool(args);
            ASSERT_EQ(r.exitCode, 0) << describe(r);
        }
        const Image plain = readPng(dir.file("plain.png")), still = readPng(dir.file("bg.png"));
        EXPECT_EQ(readPng(dir.file("bg_0.png")).rgba, still.rgba) << colour;
        int partly = 0;
        for (std::size_t i = 0; i < plain.rgba.size(); i += 4) {
            const std::uint8_t* p = &plain.rgba[i];
            partly += p[3] > 0 && p[3] < 255;
            if (std::string(colour) == "navy") {
                ASSERT_EQ(overOpaque(&still.rgba[i], {0, 0, 0}), overOpaque(p, {0, 0, 128})) << "pixel " << i / 4;
                continue;
            }
            // #FF000080 over black is #800000.
            const std::array<int, 4> viaBackground = overOpaque(&still.rgba[i], {0, 0, 0}), direct = overOpaque(p, {128, 0, 0});
            for (int c = 0; c < 3; ++c) ASSERT_NEAR(viaBackground[c], direct[c], 1) << "pixel " << i / 4 << " " << c;
            if (p[3] == 0) {
                ASSERT_EQ(std::vector<int>(&still.rgba[i], &still.rgba[i] + 4), (std::vector<int>{255, 0, 0, 128}));
            }
        }
        EXPECT_GT(partly, 10) << "the edges of the lines are partly covered";
    }
    ToolRun bad = runTool({"render", project, "--out", dir.file("x.png"), "--background", "#12345"});
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.err.find("--background: \"#12345\" is not a colour; use #RRGGBB, #RRGGBBAA"), std::string::npos) << bad.err;
}

TEST_F(RenderOptions, DashJIsJobs) {
    ToolRun r = runTool({"render", project, "--out", dir.file("f_[#].png"), "-j", "2", "--json"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(nlohmann::json::parse(r.out)["jobs"], 2);
}

// serve's page draws its progress bar from these lines: one "DONE TOTAL" a frame, DONE counting
// up to TOTAL, for a sequence and for a video (a bar stuck at 0 until the end is the fault).
TEST_F(RenderOptions, ProgressFdCountsEveryFrameAsItIsDone) {
    for (const std::string& out : {dir.file("p_[####].png"), dir.file("p.webm")}) {
        const std::string lines = dir.file("progress.txt");
        ToolRun r = runCommand({"sh", "-c", "exec \"$0\" \"$@\" 3>\"" + lines + "\"", SPANLET_HOST_PATH, "render",
                                project, "--frames", "0-3", "--out", out, "--quiet", "-y", "--progress-fd", "3"});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        std::ifstream in(lines);
        std::vector<std::string> seen;
        for (std::string line; std::getline(in, line);) seen.push_back(line);
        EXPECT_EQ(seen, (std::vector<std::string>{"1 4", "2 4", "3 4", "4 4"})) << out;
    }
}

}  // namespace
}  // namespace hostsim
