// The farm on a real Slurm: a sequence split into chunks with a video, a task killed mid-chunk and
// resumed, two submissions into one folder, and a chunk that fails on one frame.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "farm/job.h"
#include "farm/slurm.h"
#include "farm/status.h"
#include "slurm_cluster.h"
#include "support/subprocess.h"
#include "support.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::runTool;
using test::describe;
using test::ToolRun;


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
    fs::create_directory(local);
    ToolRun here = runTool({"render", file, "--frames", "0-95", "--out", local + "/f_[####].png", "--quiet"});
    ASSERT_EQ(here.exitCode, 0) << describe(here);
    for (int f = 0; f < 96; ++f) {
        ASSERT_TRUE(fs::exists(frameFile(out_, f))) << f;
        EXPECT_EQ(test::readFile(frameFile(out_, f)), test::readFile(frameFile(local, f))) << "frame " << f;
    }

    ProgramRun probe = runProgram({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                   "stream=width,height,nb_read_frames", "-of", "csv=p=0", out_ + "/anim.mp4"});
    EXPECT_EQ(probe.out, "640,360,96\n") << probe.err;

    json s = status();
    EXPECT_EQ(s["done"], 96);
    EXPECT_EQ(s["complete"], true);
    ToolRun verify = runTool({"farm", "verify", out_, "--sample", "3"});
    EXPECT_EQ(verify.exitCode, 0) << describe(verify);
    EXPECT_NE(verify.out.find("96 frames, 96 match"), std::string::npos) << verify.out;
}

// Two tasks stopped mid-chunk: one cancelled with scancel (render stops cleanly on SIGTERM, so its
// claim goes with it), one whose processes are killed outright as when a machine dies (its claim
// stays). status names the missing frames and the stale claim; resume runs only the missing
// frames, leaves the claim to its timeout unless --force-claims; verify proves every frame.
TEST_F(SlurmFarm, StoppedTasksAreNamedResumedAndVerified) {
    // About 0.2 s a frame, so the stops land inside a frame of chunks 1 and 2.
    std::string file = project("1280x720", 30, 200);
    FarmManifest m = submit({file, "--frames", "0-29", "--chunk", "10", "--out", out_ + "/f_[####].png", "--video",
                             out_ + "/anim.mov"});
    ASSERT_EQ(m.jobs.size(), 2u);
    const long long job = m.jobs[0].id;

    // A frame of chunk c done and the next claimed, with frames to spare before the chunk ends.
    auto inFlight = [&](int c) {
        for (int f = 10 * c; f < 10 * c + 6; ++f) {
            if (fs::exists(frameFile(out_, f)) && fs::exists(frameFile(out_, f + 1) + ".claim")) return f + 1;
        }
        return -1;
    };
    auto waitInFlight = [&](int c) {
        int frame = -1;
        for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
             frame < 0 && std::chrono::steady_clock::now() < until;) {
            frame = inFlight(c);
            if (frame < 0) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return frame;
    };
    ASSERT_GE(waitInFlight(1), 0) << "chunk 1 never got going";
    ProgramRun cancel = runProgram({"scancel", std::to_string(job) + "_1"});
    ASSERT_EQ(cancel.exitCode, 0) << cancel.err;
    // The machine of task 2 dies: every process of the task killed by the PIDs slurmd lists.
    std::string taskJob;
    for (const auto& [id, state] : parseQueue(runProgram({"squeue", "-h", "-r", "-j", std::to_string(job), "-o", "%i %A"}).out)) {
        if (id == std::to_string(job) + "_2") taskJob = state.state;
    }
    ASSERT_FALSE(taskJob.empty());
    ASSERT_GE(waitInFlight(2), 0) << "chunk 2 never got going";
    ProgramRun pids = runProgram({"scontrol", "listpids", taskJob});
    std::istringstream lines(pids.out);
    std::string pid, rest;
    int killed = 0;
    while (lines >> pid && std::getline(lines, rest)) {
        if (pid.find_first_not_of("0123456789") == std::string::npos) killed += ::kill(std::stoi(pid), SIGKILL) == 0;
    }
    ASSERT_GT(killed, 0) << pids.out;
    waitFor(jobsOf(m));  // the encode job is cancelled: its dependency can no longer be met
    // The frame task 2 was on when it died: the one claim of its chunk left.
    int lost = -1, claims = 0;
    for (int f = 20; f < 30; ++f) {
        if (fs::exists(frameFile(out_, f) + ".claim")) lost = f, ++claims;
    }
    ASSERT_EQ(claims, 1) << "task 2 should have died holding one claim";
    // As when its machine died: the claim names a machine this one cannot look into. (A claim of
    // a process of this machine that has ended is taken over by the next task that meets it.)
    {
        const std::string path = frameFile(out_, lost) + ".claim";
        std::string claim = test::readFile(path);
        char name[256] = {};
        gethostname(name, sizeof name - 1);
        const std::size_t at = claim.find("host=" + std::string(name) + " ");
        ASSERT_NE(at, std::string::npos) << claim;
        claim.replace(at, 6 + std::strlen(name), "host=a-machine-that-died ");
        test::writeFile(path, claim);
    }

    json s = status();
    EXPECT_EQ(s["videos"][0]["written"], false);
    EXPECT_EQ(s["chunks"][1]["runs"][0]["outcome"], "cancelled") << s["chunks"][1];
    EXPECT_EQ(s["chunks"][2]["runs"][0]["outcome"], "killed") << s["chunks"][2];
    const json& frame = s["frames"][lost];
    EXPECT_EQ(frame["state"], "claimed") << frame;
    EXPECT_EQ(frame.value("stale", false), true) << frame;
    std::vector<int> missing, notDone;
    for (const json& f : s["frames"]) {
        if (f["state"] == "missing") missing.push_back(f["frame"].get<int>());
        if (f["state"] != "done") notDone.push_back(f["frame"].get<int>());
        if (f["frame"] != lost) {
            EXPECT_NE(f["state"], "claimed") << f;  // the cancelled task took its claim away
        }
    }
    ASSERT_FALSE(s["chunks"][1]["missing"].empty());
    EXPECT_EQ(s["chunks"][2]["missing"][0], lost);
    ToolRun text = runTool({"farm", "status", out_});
    EXPECT_NE(text.out.find("claimed: frame " + std::to_string(lost) + " (host="), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("stale: no task that renders it is running"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("missing: " + frameListText(missing) + "\n"), std::string::npos) << text.out;

    // Without --force-claims the lost frame is left to the claim timeout (ten minutes): the task
    // that renders the rest of its chunk leaves it, and says so by its exit status.
    ToolRun resumed = runTool({"farm", "resume", out_});
    ASSERT_EQ(resumed.exitCode, 0) << describe(resumed);
    EXPECT_NE(resumed.out.find("frames " + std::to_string(lost) + " hold claims"), std::string::npos) << resumed.out;
    m = findManifests(out_).back();
    ASSERT_EQ(m.jobs.size(), 4u);  // the render and encode jobs again
    EXPECT_EQ(m.jobs[2].chunks, (std::vector<int>{1, 2}));
    waitFor(jobsOf(m));
    s = status();
    EXPECT_EQ(s["done"], 29);
    EXPECT_EQ(s["frames"][lost]["state"], "claimed");
    EXPECT_EQ(s["videos"][0]["written"], false);
    const json& left = s["chunks"][2]["runs"].back();
    EXPECT_EQ(left["outcome"], "failed") << left;
    EXPECT_NE(left.value("error", "").find("not in place"), std::string::npos) << left;
    // The encode job waited for chunks that did not all end well, so it never started.
    EXPECT_FALSE(fs::exists(out_ + "/farm-1-encode-job" + std::to_string(m.jobs[3].id) + ".log"));

    ToolRun forced = runTool({"farm", "resume", out_, "--force-claims"});
    ASSERT_EQ(forced.exitCode, 0) << describe(forced);
    EXPECT_NE(forced.out.find("took over the claim of frame " + std::to_string(lost)), std::string::npos) << forced.out;
    m = findManifests(out_).back();
    ASSERT_EQ(m.jobs.size(), 6u);
    EXPECT_EQ(m.jobs[4].chunks, std::vector<int>{2});
    waitFor(jobsOf(m));
    s = status();
    EXPECT_EQ(s["complete"], true);
    EXPECT_EQ(s["videos"][0]["written"], true);

    // The resumed tasks wrote exactly the frames that were missing, each once.
    std::map<int, int> written = writtenCounts();
    for (int f : notDone) EXPECT_EQ(written[f], 1) << "frame " << f;
    ToolRun verify = runTool({"farm", "verify", out_, "--sample", "2"});
    EXPECT_EQ(verify.exitCode, 0) << describe(verify);
    EXPECT_NE(verify.out.find("had no report"), std::string::npos) << verify.out;  // the stopped tasks' frames
    EXPECT_NE(verify.out.find("identical byte for byte"), std::string::npos) << verify.out;
}

// Two submissions of one range into one folder, running at once: every frame is written once.
TEST_F(SlurmFarm, TwoSubmissionsWriteEachFrameOnce) {
    std::string file = project("640x360", 40, 100);
    std::vector<std::string> args = {file, "--frames", "0-39", "--chunk", "5", "--out", out_ + "/f_[####].png"};
    FarmManifest first = submit(args);
    FarmManifest second = submit(args);
    EXPECT_EQ(first.number, 1);
    EXPECT_EQ(second.number, 2);
    waitFor({first.jobs[0].id, second.jobs[0].id});

    std::map<int, int> written = writtenCounts();
    ASSERT_EQ(written.size(), 40u);
    for (const auto& [frame, times] : written) EXPECT_EQ(times, 1) << "frame " << frame;
    json s = status();
    EXPECT_EQ(s["complete"], true);
    for (const fs::directory_entry& e : fs::directory_iterator(out_)) {
        std::string name = e.path().filename().string();
        EXPECT_TRUE(name[0] != '.' && e.path().extension() != ".claim") << "left behind: " << name;
    }
    // Another project into the same folder would mix two projects' frames.
    std::string other = scratch_.file("other.json");
    ASSERT_EQ(runTool({"new", other, "--size", "640x360", "--duration", "40"}).exitCode, 0);
    args[0] = other;
    args.insert(args.begin(), {"farm", "slurm"});
    ToolRun refused = runTool(args);
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("already holds farm job 1 of another project"), std::string::npos) << refused.err;
}

// A keyed End point whose easing overshoots past what 16.16 fixed point carries: the chunk of
// those frames fails with the host's error in its report, status shows it, the others finish.
TEST_F(SlurmFarm, ChunkThatFailsOnAFrameIsReportedAndTheOthersFinish) {
    std::string file = project("640x360", 40);
    ToolRun keyed = runTool({"key", file, "End@20=32000,100", "End@30=32700,100", "--ease-out", "100000,100"});
    ASSERT_EQ(keyed.exitCode, 0) << describe(keyed);
    FarmManifest m = submit({file, "--frames", "0-39", "--chunk", "10", "--out", out_ + "/f_[####].png"});
    waitFor(jobsOf(m));

    json s = status();
    for (int c : {0, 1, 3}) {
        EXPECT_EQ(s["chunks"][c]["runs"][0]["outcome"], "finished") << s["chunks"][c];
        EXPECT_TRUE(s["chunks"][c]["missing"].empty()) << s["chunks"][c];
    }
    const json& failed = s["chunks"][2]["runs"][0];
    EXPECT_EQ(failed["outcome"], "failed") << failed;
    EXPECT_EQ(failed["exit"], 1);
    EXPECT_NE(failed["error"].get<std::string>().find("does not fit 16.16 fixed point"), std::string::npos) << failed;
    EXPECT_EQ(s["frames"][20]["state"], "done");
    EXPECT_EQ(s["frames"][21]["state"], "failed");
    EXPECT_GE(s["failed"].get<int>(), 1);
    ToolRun text = runTool({"farm", "status", out_});
    EXPECT_NE(text.out.find("failed [FAILED]: spanlet-host: error: point coordinate"), std::string::npos) << text.out;
    ToolRun verify = runTool({"farm", "verify", out_, "--sample", "0"});
    EXPECT_EQ(verify.exitCode, 1);
    EXPECT_NE(verify.out.find("frame 21 ("), std::string::npos) << verify.out;
}

}  // namespace
}  // namespace hostsim
