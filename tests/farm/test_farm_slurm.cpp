// The farm on a real Slurm: a sequence split into chunks with a video, a task killed mid-chunk and
// resumed, two submissions into one folder, and a chunk that fails on one frame.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "farm_job.h"
#include "farm_status.h"
#include "slurm_cluster.h"
#include "support.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::runTool;
using test::ToolRun;

std::string describe(const ToolRun& r) { return "exit " + std::to_string(r.exitCode) + "\n" + r.out + r.err; }

std::string frameFile(const std::string& dir, int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "/f_%04d.png", frame);
    return dir + name;
}

class SlurmFarm : public ::testing::Test {
protected:
    static void SetUpTestSuite() { cluster_ = new test::SlurmCluster(); }
    static void TearDownTestSuite() {
        delete cluster_;
        cluster_ = nullptr;
    }
    void SetUp() override {
        if (!cluster_->skipReason().empty()) GTEST_SKIP() << cluster_->skipReason();
    }

    // An animated project: the lines draw on over the duration (Trim Paths End keyed 0 to 100 %).
    // lines > 0 makes each frame slow enough to be caught mid-chunk.
    std::string project(const std::string& size, int frames, int lines = 0) {
        std::string file = scratch_.file("p.json");
        std::vector<std::vector<std::string>> steps = {
            {"new", file, "--size", size, "--duration", std::to_string(frames), "--force"},
            {"set", file, "Trim Paths/Enable=on", "Style/Line Width=12", "Additional Lines=" + std::to_string(lines)},
            {"key", file, "Trim Paths/End@0=0", "Trim Paths/End@" + std::to_string(frames - 1) + "=100"},
        };
        if (lines > 0) steps.push_back({"set", file, "Dashes/Enable Dash=on", "Style/Stroke/Enable=on"});
        for (const auto& step : steps) {
            ToolRun r = runTool(step);
            EXPECT_EQ(r.exitCode, 0) << step[0] << ": " << describe(r);
        }
        return file;
    }

    // Submits and returns the manifest of the new job.
    FarmManifest submit(const std::vector<std::string>& args) {
        std::vector<std::string> all = {"farm", "slurm"};
        all.insert(all.end(), args.begin(), args.end());
        ToolRun r = runTool(all);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        std::vector<FarmManifest> ms = findManifests(out_);
        EXPECT_FALSE(ms.empty()) << describe(r);
        return ms.empty() ? FarmManifest{} : ms.back();
    }

    std::vector<long long> jobsOf(const FarmManifest& m) {
        std::vector<long long> ids;
        for (const SubmittedJob& j : m.jobs) ids.push_back(j.id);
        return ids;
    }

    void waitFor(const std::vector<long long>& jobs, double seconds = 120) {
        ASSERT_TRUE(cluster_->waitForJobs(jobs, seconds)) << "jobs still running after " << seconds << " s";
    }

    json status() {
        ToolRun r = runTool({"farm", "status", out_, "--json"});
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return json::parse(r.out, nullptr, false);
    }

    // How many times the tasks' reports say each frame was written.
    std::map<int, int> writtenCounts() {
        std::map<int, int> counts;
        for (const fs::directory_entry& e : fs::directory_iterator(out_)) {
            std::string name = e.path().filename().string();
            if (name.find("-chunk") == std::string::npos || e.path().extension() != ".json") continue;
            json report = json::parse(test::readFile(e.path().string()));
            for (const json& f : report["frames"]) ++counts[f["frame"].get<int>()];
        }
        return counts;
    }

    static test::SlurmCluster* cluster_;
    test::ScratchDir scratch_;
    std::string out_ = scratch_.file("shot");
};

test::SlurmCluster* SlurmFarm::cluster_ = nullptr;

TEST_F(SlurmFarm, SequenceInChunksWithVideoEqualsALocalRender) {
    std::string file = project("640x360", 96);
    FarmManifest m = submit({file, "--frames", "0-95", "--chunk", "10", "--out", out_ + "/f_[####].png", "--video",
                             out_ + "/anim.mp4"});
    ASSERT_EQ(m.jobs.size(), 2u);
    waitFor(jobsOf(m));

    std::map<int, int> written = writtenCounts();
    ASSERT_EQ(written.size(), 96u);
    for (const auto& [frame, times] : written) EXPECT_EQ(times, 1) << "frame " << frame;

    std::string local = scratch_.file("local");
    ToolRun here = runTool({"render", file, "--frames", "0-95", "--out", local + "/f_[####].png", "--quiet"});
    ASSERT_EQ(here.exitCode, 0) << describe(here);
    for (int f = 0; f < 96; ++f) {
        ASSERT_TRUE(fs::exists(frameFile(out_, f))) << f;
        EXPECT_EQ(test::readFile(frameFile(out_, f)), test::readFile(frameFile(local, f))) << "frame " << f;
    }

    ToolRun probe = [&] {
        test::ToolRun r;
        ProgramRun p = runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                   "stream=nb_read_frames,width,height", "-of", "csv=p=0", out_ + "/anim.mp4"});
        r.exitCode = p.exitCode, r.out = p.out, r.err = p.err;
        return r;
    }();
    EXPECT_EQ(probe.out, "640,360,96\n") << describe(probe);

    json s = status();
    EXPECT_EQ(s["done"], 96);
    EXPECT_EQ(s["complete"], true);
    ToolRun verify = runTool({"farm", "verify", out_, "--sample", "3"});
    EXPECT_EQ(verify.exitCode, 0) << describe(verify);
    EXPECT_NE(verify.out.find("96 frames, 96 match"), std::string::npos) << verify.out;
}

}  // namespace
}  // namespace hostsim
