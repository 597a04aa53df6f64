// What render says as it goes and when it ends: the summary of every kind of output, silence
// with -q, and the progress line on a terminal, whose rate counts only the frames rendered now.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "support.h"

namespace hostsim {
namespace {

using test::describe;
using test::runTool;
using test::ToolRun;

class RenderMessages : public ::testing::Test {
protected:
    void SetUp() override {
        project = dir.file("p.json");
        ToolRun made = runTool({"new", project, "--size", "64x36", "--fps", "10", "--duration", "4"});
        ASSERT_EQ(made.exitCode, 0) << describe(made);
    }
    test::ScratchDir dir;
    std::string project;
};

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
    ASSERT_TRUE(std::regex_search(r.out, last, std::regex("frame 42 of 42, ([0-9.]+) fps"))) << r.out;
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

}  // namespace
}  // namespace hostsim
