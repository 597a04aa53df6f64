// What render says as it goes and when it ends: the summary of every kind of output, silence
// with -q, and the progress line on a terminal, whose rate counts only the frames rendered now.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <regex>
#include <thread>

#include "small_project.h"

namespace hostsim {
namespace {

using test::describe;
using test::runTool;
using test::ToolRun;

using RenderMessages = test::SmallProject;

// One "done:" line (frames, wall time, rate, output) at the end of each kind, after what it
// wrote; -q prints nothing at all, for ranges as for stills.
TEST_F(RenderMessages, EveryRenderEndsWithOneSummaryLineAndQuietSilencesIt) {
    struct Case {
        std::vector<std::string> args;
        const char* wrote;     // the line before the summary
        const char* frames;    // "4 frames" or "1 frame"
        const char* output;    // as the summary names it
        bool onStandardError;  // the frames themselves go to standard output
    } cases[] = {
        {{"--out", "s.png"}, "wrote S (64x36)", "1 frame", "S", false},
        {{"--out", "f_[#].png"}, "wrote 4 frames to S", "4 frames", "S", false},
        {{"--out", "f_[#].png", "--frames", "2"}, "wrote F (64x36)", "1 frame", "S", false},
        {{"--out", "a.gif"}, "wrote S (GIF, 4 frames, 64x36, 10 fps)", "4 frames", "S", false},
        {{"--out", "a.gif", "--frames", "1"}, "wrote S (GIF, 1 frame, 64x36, 10 fps)", "1 frame", "S", false},
        {{"--out", "-", "--format", "rgba"}, "spanlet-host: streamed 4 frames of 64x36", "4 frames", "standard output", true},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", project};
        for (const std::string& a : c.args) args.push_back(a.find('.') != std::string::npos ? dir.file(a) : a);
        const std::string out = args[3];
        auto named = [&](std::string text) {
            text = std::regex_replace(text, std::regex("\\bS\\b"), out);
            return std::regex_replace(text, std::regex("\\bF\\b"), dir.file("f_2.png"));
        };
        ToolRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        const std::string said = c.onStandardError ? r.err : r.out;
        const std::string summary = "done: " + std::string(c.frames) + " in [0-9.]+ s \\([0-9.]+ fps\\), " +
                                    std::regex_replace(named(c.output), std::regex("[\\[\\]().]"), "\\$&") + "\n$";
        EXPECT_NE(said.find(named(c.wrote) + "\n"), std::string::npos) << out << "\n" << describe(r);
        EXPECT_TRUE(std::regex_search(said, std::regex(summary))) << out << "\n" << describe(r);

        args.push_back("-q");
        ToolRun quiet = runTool(args);
        ASSERT_EQ(quiet.exitCode, 0) << describe(quiet);
        EXPECT_EQ(quiet.err, "") << out;
        if (!c.onStandardError) {
            EXPECT_EQ(quiet.out, "") << out;
        }
        for (const auto& e : std::filesystem::directory_iterator(dir.path)) {
            if (e.path() != project) std::filesystem::remove(e.path());
        }
    }
}

// A resumed render skips the frames that are there in no time: counting them would make the
// rate many times what the frames rendered now take, and the time left too short.
TEST_F(RenderMessages, AResumedRendersRateCountsOnlyTheFramesRenderedNow) {
    // Frames that take a while each, so the rate is the rendering's and not the start-up's.
    ASSERT_EQ(runTool({"new", project, "-y", "--size", "1280x720", "--duration", "42"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", project, "Additional Lines=200", "Line Width=40"}).exitCode, 0);
    const std::string pattern = dir.file("f_[##].png");
    ASSERT_EQ(runTool({"render", project, "--out", pattern, "--frames", "0-39", "-q"}).exitCode, 0);
    ToolRun r = test::runOnTerminal({"render", project, "--out", pattern, "--skip-existing", "-j", "1", "--json"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    std::smatch last;
    ASSERT_TRUE(std::regex_search(r.out, last, std::regex("frame 42 of 42, 1 job, ([0-9.]+) fps"))) << r.out;
    const nlohmann::json report = nlohmann::json::parse(r.out.substr(r.out.find('{')));
    ASSERT_EQ(report["frames_written"], 2) << r.out;
    double renderingSeconds = 0;
    for (const nlohmann::json& f : report["frames"]) renderingSeconds += f["ms"].get<double>() / 1000;
    // The rate times the time the two frames took is about 2 frames (less by what the loop spent
    // besides); with the skipped frames counted it would be about 42.
    const double frames = std::stod(last[1]) * renderingSeconds;
    EXPECT_LT(frames, 4) << r.out;
    EXPECT_GT(frames, 0.2) << r.out;
}

// Ctrl-C on a range says how far it got and prints the command that goes on, quoted so that
// pasting it into bash works even for a folder with a space and a pattern with brackets.
TEST_F(RenderMessages, AStoppedRangeSaysHowFarItGotAndTheCommandThatResumes) {
    ASSERT_EQ(runTool({"new", project, "-y", "--size", "640x360", "--duration", "3000"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", project, "Additional Lines=40", "Line Width=20"}).exitCode, 0);
    const std::string folder = dir.file("shot 1");
    std::filesystem::create_directory(folder);
    auto stopped = [&](const std::vector<std::string>& args, const std::function<bool()>& underWay) {
        test::RunningTool t{test::ToolLaunch(args)};
        const auto begin = std::chrono::steady_clock::now();
        while (!underWay() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        kill(t.pid(), SIGINT);
        return t.wait();
    };
    auto frameFiles = [&] { return std::distance(std::filesystem::directory_iterator(folder), {}); };
    const std::string pattern = folder + "/f_[####].png";
    // Small PNGs take long to write: a stop is likely to land while a worker writes its frame.
    ToolRun r = stopped({"render", project, "--out", pattern, "--frames", "0-59", "-j", "2", "-y", "--png-compression", "small"},
                        [&] { return frameFiles() >= 3; });
    ASSERT_EQ(r.exitCode, 130) << describe(r);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("stopped by signal 2 after ([0-9]+) of 60 frames; the frames already in place stay\n")))
        << r.err;
    // Each worker ends the frame under way; those frames are done and counted too.
    EXPECT_EQ(std::stoi(m[1]), frameFiles());
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("spanlet-host: to resume: (.*)\n"))) << r.err;
    const std::string resume = m[1];
    EXPECT_EQ(resume, std::string(SPANLET_HOST_PATH) + " render " + project + " --out '" + pattern +
                          "' --frames 0-59 -j 2 --png-compression small --skip-existing");
    ToolRun resumed = test::runCommand({"bash", "-c", resume});
    ASSERT_EQ(resumed.exitCode, 0) << describe(resumed);
    EXPECT_EQ(frameFiles(), 60);
    EXPECT_NE(resumed.out.find(", skipped "), std::string::npos) << resumed.out;

    // A video is kept only whole: the command to render it again is the same one.
    const std::string video = folder + "/a.mp4";
    ToolRun v = stopped({"render", project, "--out", video}, [] {
        std::this_thread::sleep_for(std::chrono::seconds(1));
        return true;
    });
    ASSERT_EQ(v.exitCode, 130) << describe(v);
    EXPECT_NE(v.err.find("of 3000 frames; nothing of '" + video + "' was written"), std::string::npos) << v.err;
    EXPECT_NE(v.err.find("to render it again: " + std::string(SPANLET_HOST_PATH) + " render " + project + " --out '" +
                         video + "'\n"),
              std::string::npos)
        << v.err;
    EXPECT_FALSE(std::filesystem::exists(video));
}

// A stopped stream names the frames not yet streamed as runs at their --every step: a command that
// runs however long the range (an argument a frame each passes the 128 KiB one argument may have),
// and goes on with the very next frame.
TEST_F(RenderMessages, AStoppedStreamGivesTheRestAsACommandThatRuns) {
    ASSERT_EQ(runTool({"new", project, "-y", "--size", "16x16", "--duration", "1000000"}).exitCode, 0);
    ASSERT_EQ(runTool({"key", project, "Line Width@0=1", "Line Width@999999=1000"}).exitCode, 0);
    const std::size_t frameBytes = 16 * 16 * 4;
    test::ToolLaunch launch(
        {"render", project, "--frames", "0-999999", "--every", "2", "--out", "-", "--format", "rgba", "-j", "1"});
    launch.stdoutFile = dir.file("stream.raw");
    test::RunningTool t{launch};
    const auto begin = std::chrono::steady_clock::now();
    auto streamed = [&] {
        std::error_code ec;
        const auto bytes = std::filesystem::file_size(launch.stdoutFile, ec);
        return ec ? 0 : bytes;
    };
    while (streamed() < 100 * frameBytes && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(t.pid(), SIGINT);
    const ToolRun r = t.wait();
    ASSERT_EQ(r.exitCode, 130) << describe(r);
    std::smatch m;
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("stopped by signal 2 after ([0-9]+) of 500000 frames streamed\n")))
        << r.err;
    const int done = std::stoi(m[1]);
    EXPECT_EQ(streamed(), done * frameBytes);
    ASSERT_TRUE(std::regex_search(r.err, m, std::regex("spanlet-host: to stream the rest: (.*)\n"))) << r.err;
    const std::string rest = m[1];
    const int next = 2 * done;
    EXPECT_EQ(rest, std::string(SPANLET_HOST_PATH) + " render " + project + " --out - --format rgba -j 1 --frames " +
                        std::to_string(next) + "-999998 --every 2");
    const ToolRun resumed = test::runCommand({"bash", "-c", rest + " 2>/dev/null | head -c " + std::to_string(2 * frameBytes)});
    const ToolRun expected = runTool({"render", project, "--frames", std::to_string(next) + "," + std::to_string(next + 2),
                                      "--out", "-", "--format", "rgba"});
    ASSERT_EQ(expected.out.size(), 2 * frameBytes) << describe(expected);
    EXPECT_TRUE(resumed.out == expected.out) << describe(resumed);
}

}  // namespace
}  // namespace hostsim
