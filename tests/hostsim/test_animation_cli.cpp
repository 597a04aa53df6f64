// spanlet-host as an animation renderer, run as a subprocess: keys, frame ranges against their
// stills, worker processes, shared folders, videos checked with ffprobe, streams, stops and
// failures that must leave no partial file.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sched.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utime.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <map>
#include <sstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <thread>

#include "files/png_io.h"
#include "support/cpu_count.h"
#include "support.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::runTool;
using test::ToolRun;

// Drives the renderer from outside and judges it by exit status, the text it prints, its JSON
// report and the files it leaves. The fixture builds a small project with the tool's own new, set
// and key commands, and a test then edits or renders it. runTool waits for the end and hands back
// the result; a test that needs two runs at once, a signal, a file size limit or redirected output
// starts a RunningTool and calls wait for the result. Picture tests take a serial run or a still
// as reference and compare bytes, while folder listings and ffprobe cover the rest.
bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Names in dir that a finished or stopped render must not leave: temporaries and claims.
std::vector<std::string> leftovers(const std::string& dir) {
    std::vector<std::string> found;
    // The scan stays in this one folder and looks at bare names, so tmp higher up in the path does
    // no harm. Files a test makes itself must keep clear of these patterns.
    for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name[0] == '.' || mentions(name, ".claim") || mentions(name, "tmp")) found.push_back(name);
    }
    return found;
}

// Bare names in sorted order, so the listings of two folders compare directly. A claim such as
// f_2.png.claim has the extension .claim and is not counted.
std::set<std::string> pngsIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) {
        if (e.path().extension() == ".png") names.insert(e.path().filename().string());
    }
    return names;
}

// googletest builds a new fixture object for each test, so a test may change or even replace the
// project without affecting another one.
class AnimationCli : public ::testing::Test {
protected:
    // A draw-on at 24 fps, one second: Trim End eased 0 -> 100 %, Start moving, three lines.
    void SetUp() override {
        project = dir.file("p.json");
        // The order matters: new creates the file that set and key then edit. A duration of 24
        // gives frames 0 to 23, which the error texts and counts in the tests are written for.
        // Trim End stops at frame 18, but Start moves on to frame 23.
        for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
                 {"new", project, "--size", "160x90", "--fps", "24", "--duration", "24"},
                 {"set", project, "Trim Paths/Enable=on", "Line Width=8", "Additional Lines=3"},
                 {"key", project, "Trim Paths/End@0=0", "Trim Paths/End@18=100", "--interpolation", "ease"},
                 {"key", project, "Start@0=10,80", "Start@23=40,10"}}) {
            ToolRun r = runTool(args);
            // A fatal failure here makes googletest skip the test body, so no test runs on a
            // half-made project.
            ASSERT_EQ(r.exitCode, 0) << describe(r);
        }
    }
    std::string folder(const std::string& name) {
        fs::create_directory(dir.file(name));
        return dir.file(name);
    }

    test::ScratchDir dir;
    std::string project;
};

TEST_F(AnimationCli, KeysAreSetShownAndRemoved) {
    ToolRun shown = runTool({"show", project, "--json"});
    ASSERT_EQ(shown.exitCode, 0) << describe(shown);
    json j = json::parse(shown.out);
    EXPECT_EQ(j["composition"]["frame_rate"], "24");
    EXPECT_EQ(j["composition"]["duration_frames"], 24);
    std::map<std::string, json> keys;
    for (const json& c : j["controls"]) keys[c["path"]] = c["keys"];
    ASSERT_EQ(keys["Trim Paths/End"].size(), 2u);
    EXPECT_EQ(keys["Trim Paths/End"][1]["frame"], 18);
    EXPECT_EQ(keys["Trim Paths/End"][1]["value"], "100%");
    EXPECT_EQ(keys["Trim Paths/End"][1]["in"], "bezier");
    EXPECT_EQ(keys["Trim Paths/End"][1]["ease_in"][1], 100.0 / 3);
    EXPECT_EQ(keys["Start"][0]["value"], "10,80");
    EXPECT_EQ(keys["Start"][0]["out"], "linear");
    EXPECT_TRUE(keys["End"].empty());

    ToolRun refused = runTool({"set", project, "Trim Paths/End=50"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(mentions(refused.err, "spanlet-host key FILE \"Trim Paths/End@TIME=50\" (or set --at TIME)")) << refused.err;
    ASSERT_EQ(runTool({"set", project, "--at", "0.25s", "Trim Paths/End=50"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", project, "Trim Paths/Offset@00:00:00:12=25"}).exitCode, 0);  // not animated: its value
    ToolRun text = runTool({"show", project});
    EXPECT_TRUE(mentions(text.out, "key 6 (00:00:00:06): 50% linear")) << text.out;
    EXPECT_TRUE(mentions(text.out, "key 18 (00:00:00:18): 100% bezier, ease in 0,33.33%")) << text.out;
    const json afterSet = json::parse(runTool({"show", project, "--json"}).out);
    for (const json& c : afterSet["controls"]) {
        if (c["path"] == "Trim Paths/Offset") {
            EXPECT_EQ(c["value"], 25.0);
        }
    }

    ASSERT_EQ(runTool({"unkey", project, "Trim Paths/End@6"}).exitCode, 0);
    ToolRun noKey = runTool({"unkey", project, "Trim Paths/End@7"});
    EXPECT_EQ(noKey.exitCode, 1);
    EXPECT_TRUE(mentions(noKey.err, "has no key at frame 7; its keys are at frames 0, 18")) << noKey.err;
    ASSERT_EQ(runTool({"unkey", project, "Start"}).exitCode, 0);
    j = json::parse(runTool({"show", project, "--json"}).out);
    for (const json& c : j["controls"]) {
        if (c["path"] == "Start") {
            EXPECT_TRUE(c["keys"].empty());
            EXPECT_EQ(c["value"], json::array({10.0, 80.0}));  // the value at the first frame
        }
        if (c["path"] == "Trim Paths/End") {
            EXPECT_EQ(c["keys"].size(), 2u);
        }
    }
}

// Every mistake is named with its fix, exits non-zero and leaves the project as it was.
TEST_F(AnimationCli, BadTimesRangesAndKeysNameTheFix) {
    const std::string before = test::readFile(project);
    const std::string out = dir.file("f.png");
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"key", project, "Create Nulls@3=1"}, "Create Nulls is a button and cannot be animated"},
        {{"key", project, "Cap Style@3=Butt", "--interpolation", "ease"}, "can only hold its value between keys"},
        {{"key", project, "Line Width@3=5", "Line Width@3=6"}, "is given two keys at frame 3"},
        {{"key", project, "Line Width=5"}, "gives no time; a key is NAME@TIME=VALUE"},
        {{"key", project, "Line Width@nans=5"}, "is not a finite time"},
        {{"key", project, "Line Width@-2=5"}, "is a negative frame"},
        {{"key", project, "Line Width@30=5"}, "after the composition's frames 0-23"},
        {{"key", project, "Line Width@3=5", "--ease-in", "0,0"}, "influence 0.1 to 100"},
        {{"move", project, "1", "5,5", "--at", "2"}, "carries the effect"},
        {{"render", project, "--frames", "0-5", "--out", out}, "put the frame number in the name ([####] or %04d"},
        {{"render", project, "--frames", "5-2", "--out", dir.file("f_[##].png")}, "is an empty range"},
        {{"render", project, "--frames", "20-30", "--out", dir.file("f_[##].png")}, "whose frames are 0-23"},
        {{"render", project, "--every", "0", "--out", dir.file("f_[##].png")}, "--every 0 is not a step"},
        {{"render", project, "--frames", "", "--out", dir.file("f_[##].png")}, "--frames is empty"},
        {{"render", project, "--out", dir.file("no/such/f_[##].png")}, "does not exist"},
        {{"render", project, "--out", dir.file("f.mp4"), "--format", "rgba"}, "use it with --out -"},
        {{"render", project, "--out", dir.file("a.gif"), "--apng"}, "give --out a .png name"},
        {{"render", project, "--out", "-", "--hash"}, "--out - writes to standard output, which --json and --hash need"},
        {{"render", project, "--out", dir.file("f_[##].png"), "--claim-timeout", "0"}, "is not a time above 0"},
        {{"new", dir.file("n.json"), "--fps", "0"}, "frame rate \"0\" is not a rate above 0"},
        {{"new", dir.file("n.json"), "--fps", "nan"}, "is not a rate"},
        {{"new", dir.file("n.json"), "--duration", "0"}, "at least one frame"},
        {{"new", dir.file("n.json"), "--start-frame", "-1"}, "start frame -1 is outside"},
        // The composition changes all or nothing, the controls' changes with it.
        {{"set", project, "--fps", "30", "--size", "0x5"}, "size \"0x5\" is not WxH"},
        {{"set", project, "--fps", "0.5"},
         "Start: its keys at frames 0 and 23 would both fall on frame 0 at 1/2 fps, and one of them would be lost"},
        {{"set", project, "--duration", "0"}, "at least one frame"},
        {{"set", project, "--duration", "2x"}, "is not FRAMES (e.g. 150) or SECONDS with s"},
        {{"set", project, "--fps", "30", "Line Width=abc"}, "\"abc\" is not a number"},
        {{"set", project}, "set: needs NAME=VALUE to change, or --fps, --size or --duration"},
    };
    for (const Case& c : cases) {
        ToolRun r = runTool(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args[0] << " " << c.args.back();
        EXPECT_TRUE(mentions(r.err, c.expected)) << c.args.back() << ": " << r.err;
    }
    EXPECT_EQ(test::readFile(project), before);
    EXPECT_EQ(pngsIn(dir.path).size(), 0u);
    EXPECT_FALSE(fs::exists(dir.file("n.json")));
}

// set changes the composition after new: keys keep their time in seconds (their frames follow
// the rate), the length in seconds too unless --duration says otherwise, the layer takes the new
// size and points keep their pixels; show reports all of it.
TEST_F(AnimationCli, SetChangesTheCompositionAndKeysKeepTheirTimeInSeconds) {
    auto state = [&] { return json::parse(runTool({"show", project, "--json"}).out); };
    auto keyFrames = [](const json& j, const std::string& path) {
        std::vector<int> frames;
        for (const json& c : j["controls"]) {
            if (c["path"] != path) continue;
            for (const json& k : c["keys"]) frames.push_back(k["frame"]);
        }
        return frames;
    };
    // A layer's Position keys too: a null moved at 0.5 s.
    ASSERT_EQ(runTool({"press", project, "Create Nulls"}).exitCode, 0);
    ASSERT_EQ(runTool({"move", project, "1", "50,50", "--at", "12"}).exitCode, 0);
    const json before = state();
    ToolRun r = runTool({"set", project, "--fps", "30", "--size", "320x180", "Line Width=5"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(mentions(r.out, "frame rate: 24 -> 30 fps\nduration: 24 frames -> 30 frames (00:00:01:00)\nsize: 160x90 -> 320x180\n"))
        << r.out;
    json after = state();
    EXPECT_EQ(after["composition"]["frame_rate"], "30");
    EXPECT_EQ(after["composition"]["duration_frames"], 30);  // one second, as before
    EXPECT_EQ(after["layer"]["width"], 320);
    // 18 of 24 fps is 0.75 s, frame 22.5 at 30 fps, rounded to 23; 23 of 24 fps is frame 28.75, so 29.
    EXPECT_EQ(keyFrames(after, "Trim Paths/End"), (std::vector<int>{0, 23}));
    EXPECT_EQ(keyFrames(after, "Start"), (std::vector<int>{0, 29}));
    EXPECT_EQ(after["layers"][0]["position_keys"][0]["frame"], 15) << after["layers"][0].dump();
    for (const json& c : after["controls"]) {
        if (c["path"] == "End") {
            EXPECT_EQ(c["value"], json::array({120.0, 67.5}));  // 75 % of the old 160x90
        }
    }
    EXPECT_EQ(before["controls"].size(), after["controls"].size());
    ToolRun text = runTool({"show", project});
    EXPECT_TRUE(mentions(text.out, "composition 30 frames, 0-29 at 30 fps (00:00:01:00)\nlayer \"\" (source \"Solid 1\") 320x180"))
        << text.out;
    EXPECT_TRUE(mentions(text.out, "key 23 (00:00:00:23): 100% bezier")) << text.out;
    // A length given is taken at the new rate; a key after the new end stays, and is said to.
    ToolRun shorter = runTool({"set", project, "--fps", "24", "--duration", "0.5s"});
    ASSERT_EQ(shorter.exitCode, 0) << describe(shorter);
    EXPECT_EQ(state()["composition"]["duration_frames"], 12);
    EXPECT_EQ(keyFrames(state(), "Trim Paths/End"), (std::vector<int>{0, 18}));  // back where they were
    EXPECT_TRUE(mentions(shorter.err, "Trim Paths/End has keys after the composition's last frame 11; they stay")) << shorter.err;
}

// Frame k of a range is the still of frame k (render --at k, a process of its own) byte for byte,
// in one process or in several; the hashes the report gives are the stills' too.
TEST_F(AnimationCli, RangeFramesEqualTheirStills) {
    const std::string serial = folder("serial"), parallel = folder("parallel");
    ToolRun one = runTool({"render", project, "--frames", "0-23", "--every", "4", "--out", serial + "/f_[####].png",
                           "--jobs", "1", "--json"});
    ASSERT_EQ(one.exitCode, 0) << describe(one);
    // %04d and [####] both pad to four digits, so frame 8 is f_0008.png in both folders.
    ToolRun three = runTool({"render", project, "--frames", "0-23", "--every", "4", "--out", parallel + "/f_%04d.png",
                             "--jobs", "3", "--hash"});
    ASSERT_EQ(three.exitCode, 0) << describe(three);
    json report = json::parse(one.out);
    EXPECT_EQ(report["hash_algorithm"], "XXH3-64");
    EXPECT_EQ(report["frames_written"], 6);
    ASSERT_EQ(report["frames"].size(), 6u);
    std::string hashLines;
    std::set<std::string> hashes;
    for (const json& f : report["frames"]) {
        const int frame = f["frame"];
        char name[32];
        std::snprintf(name, sizeof name, "/f_%04d.png", frame);
        EXPECT_EQ(f["file"], serial + name);
        EXPECT_GT(f["ms"].get<double>(), 0);
        // Builds the text that --hash should print from the serial run's report. The run with
        // three workers is compared with it as a whole, so its lines must come out in frame order
        // whichever worker finishes first.
        hashLines += "frame " + std::to_string(frame) + ": " + f["hash"].get<std::string>() + "\n";
        hashes.insert(f["hash"]);
        const std::string still = dir.file("still.png");
        ToolRun alone = runTool({"render", project, "--at", std::to_string(frame), "--out", still});
        ASSERT_EQ(alone.exitCode, 0) << describe(alone);
        EXPECT_EQ(test::readFile(still), test::readFile(serial + name)) << "frame " << frame;
        EXPECT_EQ(test::readFile(parallel + name), test::readFile(serial + name)) << "frame " << frame;
    }
    EXPECT_EQ(three.out, hashLines);
    EXPECT_EQ(hashes.size(), 6u);  // the frames really differ
    // A single frame needs no number in the file name. Its whole output has to occur among the
    // lines collected above, as frame 8's.
    ToolRun stillHash = runTool({"render", project, "--frames", "8", "--out", dir.file("still.png"), "--hash"});
    EXPECT_TRUE(mentions(hashLines, stillHash.out)) << stillHash.out;
}

// Two runs started at once over one range into one folder: every frame written once, by one of
// them, identical to a serial render, and nothing left but frames.
TEST_F(AnimationCli, ConcurrentSkipExistingRunsShareOneSequence) {
    const std::string serial = folder("serial"), shared = folder("shared");
    ASSERT_EQ(runTool({"render", project, "--out", serial + "/f_[##].png", "--jobs", "1"}).exitCode, 0);
    const std::vector<std::string> args = {"render", project,  "--out", shared + "/f_[##].png", "--skip-existing",
                                           "--json", "--jobs", "2"};
    test::RunningTool a(test::ToolLaunch{args});
    test::RunningTool b(test::ToolLaunch{args});
    ToolRun ra = a.wait(), rb = b.wait();
    ASSERT_EQ(ra.exitCode, 0) << describe(ra);
    ASSERT_EQ(rb.exitCode, 0) << describe(rb);
    std::multiset<int> written;
    for (const ToolRun* r : {&ra, &rb}) {
        const json report = json::parse(r->out);
        for (const json& f : report["frames"]) written.insert(f["frame"].get<int>());
    }
    EXPECT_EQ(written.size(), 24u);
    EXPECT_EQ(std::set<int>(written.begin(), written.end()).size(), 24u) << "a frame was written twice";
    EXPECT_EQ(pngsIn(shared), pngsIn(serial));
    for (const std::string& name : pngsIn(serial)) {
        EXPECT_EQ(test::readFile(shared + "/" + name), test::readFile(serial + "/" + name)) << name;
    }
    EXPECT_TRUE(leftovers(shared).empty());
}

// A claim older than the timeout was left by a dead machine, and one of a process of this
// machine that has ended was left by a killed render: both are taken over. A fresh claim of a live
// process of this machine is waited for until that process has put its frame in place (it shows as
// skipped, claimed); a frame already there is left alone. A fresh claim of another machine, whose
// process cannot be watched from here, is left to it, and the render says the frame is not in
// place by its exit status: it ends well only with every frame there.
TEST_F(AnimationCli, AbandonedClaimsAreTakenOverAndLiveOnesWaitedFor) {
    const std::string out = folder("out");
    ASSERT_EQ(runTool({"render", project, "--frames", "4", "--out", out + "/f_4.png"}).exitCode, 0);
    ASSERT_EQ(runTool({"render", project, "--frames", "3", "--out", dir.file("other_3.png")}).exitCode, 0);
    test::writeFile(out + "/f_2.png.claim", "host=gone pid=1 time=0\n");
    struct utimbuf old{std::time(nullptr) - 3600, std::time(nullptr) - 3600};
    utime((out + "/f_2.png.claim").c_str(), &old);
    const pid_t ended = fork();
    if (ended == 0) _exit(0);
    waitpid(ended, nullptr, 0);
    char name[256] = {};
    gethostname(name, sizeof name - 1);
    const std::string host = name;
    test::writeFile(out + "/f_1.png.claim", "host=" + host + " pid=" + std::to_string(ended) + " time=0\n");
    test::writeFile(out + "/f_3.png.claim", "host=" + host + " pid=" + std::to_string(getpid()) + " time=0\n");
    test::writeFile(out + "/f_5.png.claim", "host=elsewhere pid=1 time=0\n");
    test::RunningTool t(test::ToolLaunch{{"render", project, "--frames", "0-5", "--out", out + "/f_[#].png",
                                          "--skip-existing", "--claim-timeout", "10m", "--json", "--jobs", "1"}});
    // This process finishes frame 3 once the render has done what it could.
    const auto begin = std::chrono::steady_clock::now();
    while (!(fs::exists(out + "/f_0.png") && fs::exists(out + "/f_1.png") && fs::exists(out + "/f_2.png")) &&
           std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    fs::copy_file(dir.file("other_3.png"), out + "/f_3.png");
    fs::remove(out + "/f_3.png.claim");
    ToolRun r = t.wait();
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(mentions(r.err, "1 frame not in place: processes on other machines hold its claim (frame 5)")) << r.err;
    json report = json::parse(r.out);
    std::vector<int> written;
    for (const json& f : report["frames"]) written.push_back(f["frame"]);
    EXPECT_EQ(written, (std::vector<int>{0, 1, 2}));
    std::vector<std::pair<int, std::string>> skipped;
    for (const json& f : report["skipped"]) skipped.emplace_back(f["frame"], f["reason"]);
    EXPECT_EQ(skipped, (std::vector<std::pair<int, std::string>>{{3, "claimed"}, {4, "exists"}, {5, "claimed"}}));
    EXPECT_TRUE(mentions(report.value("error", ""), "not in place")) << r.out;
    EXPECT_EQ(test::readFile(out + "/f_3.png"), test::readFile(dir.file("other_3.png")));
    EXPECT_TRUE(fs::exists(out + "/f_5.png.claim"));  // still the other machine's
    EXPECT_FALSE(fs::exists(out + "/f_5.png"));
    for (const char* gone : {"/f_1.png.claim", "/f_2.png.claim", "/f_3.png.claim"}) EXPECT_FALSE(fs::exists(out + gone)) << gone;
}

// The processes a process started, from /proc.
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> children;
    for (const auto& e : fs::directory_iterator("/proc")) {
        const std::string name = e.path().filename().string();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = test::readFile(e.path().string() + "/stat");
        const std::size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(stat.substr(close + 1));
        std::string state;
        long ppid = 0;
        if (fields >> state >> ppid && ppid == parent) children.push_back(pid_t(std::stol(name)));
    }
    return children;
}

// The whole render killed outright, workers first, leaves claims behind whose owners have ended;
// a render over the same range on this machine takes them over and exits 0 with every frame there.
TEST_F(AnimationCli, ClaimsOfARenderKilledOutrightAreReclaimed) {
    ASSERT_EQ(runTool({"new", project, "--force", "--size", "640x360", "--duration", "200"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", project, "Additional Lines=20", "Line Width=30"}).exitCode, 0);
    const std::string seq = folder("seq");
    const std::vector<std::string> args = {"render", project, "--out", seq + "/f_[###].png", "--skip-existing", "--jobs", "4"};
    {
        test::RunningTool t(test::ToolLaunch{args});
        const auto begin = std::chrono::steady_clock::now();
        while (pngsIn(seq).size() < 8 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // Held still first, so that it sees nothing of its workers' end.
        kill(t.pid(), SIGSTOP);
        for (pid_t worker : childrenOf(t.pid())) kill(worker, SIGKILL);
        kill(t.pid(), SIGKILL);
        EXPECT_EQ(t.wait().exitCode, 128 + SIGKILL);
    }
    std::size_t claims = 0;
    for (const auto& e : fs::directory_iterator(seq)) claims += e.path().extension() == ".claim";
    ASSERT_GT(claims, 0u) << "the kill left no claim: nothing to take over";
    ASSERT_LT(pngsIn(seq).size(), 200u);
    ToolRun again = runTool({"render", project, "--out", seq + "/f_[###].png", "--skip-existing", "--jobs", "2", "--json"});
    ASSERT_EQ(again.exitCode, 0) << describe(again);
    EXPECT_EQ(pngsIn(seq).size(), 200u);
    EXPECT_TRUE(leftovers(seq).empty()) << leftovers(seq).front();
    for (const std::string& name : pngsIn(seq)) EXPECT_NO_THROW(readPng(seq + "/" + name)) << name;
}

// What a range render stopped early cost: the time from its start to its first frame's file, and
// the most memory its processes held (their peak resident sets added up).
struct EarlyStop {
    double firstFrameSeconds = 0;
    long peakKiB = 0;
};

long peakKiBOf(pid_t pid) {
    std::istringstream status(test::readFile("/proc/" + std::to_string(pid) + "/status"));
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
    }
    return 0;
}

EarlyStop stopEarly(const std::string& project, const std::string& frames, const std::string& seq) {
    const auto begin = std::chrono::steady_clock::now();
    test::RunningTool t(test::ToolLaunch{{"render", project, "--frames", frames, "--out", seq + "/f_[#######].png",
                                          "--jobs", "2", "--quiet"}});
    EarlyStop cost;
    while (pngsIn(seq).empty() && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cost.firstFrameSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    while (pngsIn(seq).size() < 6 && std::chrono::steady_clock::now() - begin < std::chrono::seconds(60)) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    cost.peakKiB = peakKiBOf(t.pid());
    for (pid_t worker : childrenOf(t.pid())) cost.peakKiB += peakKiBOf(worker);
    kill(t.pid(), SIGINT);
    EXPECT_EQ(t.wait().exitCode, 130) << frames;
    return cost;
}

// The longest composition's every frame starts as soon as a short range does and holds the memory
// it holds: the range is neither listed frame by frame nor its files looked at before the first one.
TEST_F(AnimationCli, AMillionFramesStartAsFastAndHoldAsLittleAsAFew) {
    ASSERT_EQ(runTool({"new", project, "--force", "--size", "64x36", "--duration", "1000000"}).exitCode, 0);
    const EarlyStop few = stopEarly(project, "0-1999", folder("few"));
    const EarlyStop million = stopEarly(project, "0-999999", folder("million"));
    EXPECT_LT(million.firstFrameSeconds, few.firstFrameSeconds + 0.3)
        << "first frame after " << million.firstFrameSeconds << " s, against " << few.firstFrameSeconds << " s";
    EXPECT_LT(million.peakKiB, few.peakKiB + 8 * 1024) << million.peakKiB << " KiB against " << few.peakKiB << " KiB";
}

// Without --jobs a render starts one worker per CPU it may run on, not one per CPU of the machine.
TEST_F(AnimationCli, DefaultJobsAreTheCpusThisProcessMayUse) {
    cpu_set_t mine;
    CPU_ZERO(&mine);
    ASSERT_EQ(sched_getaffinity(0, sizeof mine, &mine), 0);
    if (!CPU_ISSET(0, &mine) || !CPU_ISSET(1, &mine)) GTEST_SKIP() << "CPUs 0 and 1 are not both ours";
    const std::optional<int> quota = cgroupCpuLimit("/sys/fs/cgroup", "/proc/self/cgroup");
    if (quota && *quota < 2) GTEST_SKIP() << "a cgroup quota below two CPUs";
    const std::string seq = folder("seq");
    ToolRun r = test::runCommand({"taskset", "-c", "0,1", SPANLET_HOST_PATH, "render", project, "--frames", "0-9",
                                  "--out", seq + "/f_[#].png", "--json"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(json::parse(r.out)["jobs"], 2);
    EXPECT_EQ(pngsIn(seq).size(), 10u);
}

// Gives ffprobe's entry for the first video stream, or a JSON string with the raw text if there is
// none, so a caller can test is_object and print what went wrong. -count_frames decodes the
// stream, so nb_read_frames is counted and not taken from a header. The name goes between single
// quotes for the shell and must not contain one.
json probe(const std::string& file) {
    const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames,width,height,r_frame_rate,avg_frame_rate,pix_fmt,codec_name:"
                                "stream_tags=alpha_mode -of json '" + file + "' 2>&1";
    std::string text;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    // With exceptions off, text that isn't JSON gives a discarded value, for which is_object is
    // false. That covers error messages, which 2>&1 mixes into the text.
    json j = json::parse(text, nullptr, false);
    return j.is_object() && j.contains("streams") && !j["streams"].empty() ? j["streams"][0] : json(text);
}

// Each kind as promised: 24 frames of 160x90 at 24 fps, alpha where the format carries it.
TEST_F(AnimationCli, VideosHaveTheirFramesSizeRateAndAlpha) {
    struct Case {
        const char* name;
        const char* codec;
        const char* pixFmt;
        bool apng;
        const char* alphaTag;  // webm keeps alpha beside the yuv420p frames
        // GIF counts delays in hundredths of a second and APNG as a fraction ffprobe rounds, so
        // 1/24 s is only near: their mean rate is checked instead.
        bool exactRate;
    } cases[] = {
        {"a.mp4", "h264", "yuv420p", false, nullptr, true},     {"a.mov", "prores", "yuva444p12le", false, nullptr, true},
        {"a.webm", "vp9", "yuv420p", false, "1", true},         {"a.gif", "gif", "bgra", false, nullptr, false},
        {"a.png", "apng", "rgba", true, nullptr, false},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", project, "--out", dir.file(c.name), "--jobs", "2"};
        if (c.apng) args.push_back("--apng");
        ToolRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << describe(r);
        EXPECT_TRUE(mentions(r.out, "24 frames, 160x90, 24 fps")) << r.out;
        const json s = probe(dir.file(c.name));
        ASSERT_TRUE(s.is_object()) << c.name << ": " << s.dump();
        EXPECT_EQ(s["codec_name"], c.codec) << c.name;
        EXPECT_EQ(s["nb_read_frames"], "24") << c.name;
        EXPECT_EQ(s["width"], 160) << c.name;
        EXPECT_EQ(s["height"], 90) << c.name;
        EXPECT_EQ(s["pix_fmt"], c.pixFmt) << c.name;
        if (c.exactRate) {
            EXPECT_EQ(s["r_frame_rate"], "24/1") << c.name;
        } else {
            const std::string rate = s["avg_frame_rate"];
            EXPECT_NEAR(std::stod(rate) / std::stod(rate.substr(rate.find('/') + 1)), 24, 0.5) << c.name << " " << rate;
        }
        if (c.alphaTag) {
            // Joined from chunks (two jobs), the track's AlphaMode comes with a tag of the same
            // name, which ffprobe spells in capitals.
            const json tags = s.value("tags", json::object());
            EXPECT_EQ(tags.value("alpha_mode", tags.value("ALPHA_MODE", "")), c.alphaTag) << c.name << ": " << s.dump();
        }
    }
    EXPECT_TRUE(leftovers(dir.path).empty());
}

std::string commandOutput(const std::string& command) {
    std::string text;
    if (std::FILE* p = popen(command.c_str(), "r")) {
        char buf[4096];
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;) text.append(buf, n);
        pclose(p);
    }
    return text;
}

// A video's quality against the PNG frames it was made of, by ffmpeg's psnr filter over the same
// conversion the encoder took (alpha included where the video keeps it): the whole video's, and
// the mean and the worst of its frames (a frame equal to its source counts as 100 dB).
struct Quality {
    double overall = 0, mean = 0, worst = 1e9;
    int frames = 0;
};

Quality qualityOf(const std::string& video, const std::string& pngs, bool alpha) {
    const std::string stats = video + ".psnr";
    const std::string decoder = alpha ? "-c:v libvpx-vp9 " : "";
    const std::string reference = alpha ? "format=yuva420p" : "premultiply=inplace=1,format=yuv420p";
    // Frame by frame, whatever the container's clock: WebM's timestamps are whole milliseconds.
    const std::string byIndex = "settb=1/24,setpts=N,";
    const std::string command = "ffmpeg -v error " + decoder + "-i '" + video + "' -framerate 24 -i '" + pngs +
                                "' -filter_complex \"[0:v]" + byIndex + "format=" + (alpha ? "yuva420p" : "yuv420p") +
                                "[a];[1:v]" + byIndex + reference + "[b];[a][b]psnr=shortest=1:stats_file='" + stats +
                                "'\" -f null - 2>&1";
    const std::string log = commandOutput(command);
    Quality q;
    double mse = 0;
    std::istringstream lines(test::readFile(stats));
    for (std::string line; std::getline(lines, line);) {
        const std::size_t at = line.find("psnr_avg:"), m = line.find("mse_avg:");
        if (at == std::string::npos || m == std::string::npos) continue;
        const std::string value = line.substr(at + 9, line.find(' ', at) - at - 9);
        const double db = value == "inf" ? 100 : std::stod(value);
        mse += std::stod(line.substr(m + 8));
        q.mean += db;
        q.worst = std::min(q.worst, db);
        ++q.frames;
    }
    if (q.frames == 0) ADD_FAILURE() << video << ": no PSNR\n" << log;
    q.mean /= std::max(q.frames, 1);
    mse /= std::max(q.frames, 1);
    q.overall = mse > 0 ? 10 * std::log10(255.0 * 255.0 / mse) : 100;
    return q;
}

int keyframesOf(const std::string& video) {
    const std::string flags = commandOutput("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 '" +
                                            video + "'");
    return int(std::count(flags.begin(), flags.end(), 'K'));
}

// With several jobs an .mp4 or a .webm is encoded in chunks at once, each starting on a keyframe,
// and joined: one file that plays every frame at the rate, alpha kept in WebM, whose quality
// against the frames is that of a single encoder run (PSNR 45 dB or more; its mean within 1 dB and
// its worst frame within 3 dB of that run's).
TEST_F(AnimationCli, ChunkedVideosPlayAsOneWithTheQualityOfOneRun) {
    ASSERT_EQ(runTool({"new", project, "--force", "--size", "320x180", "--fps", "24", "--duration", "96"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", project, "Trim Paths/Enable=on", "Line Width=6", "Additional Lines=6"}).exitCode, 0);
    ASSERT_EQ(runTool({"key", project, "Trim Paths/End@0=0", "Trim Paths/End@80=100", "Start@0=40,150", "Start@95=120,40"}).exitCode, 0);
    const std::string frames = folder("frames");
    ASSERT_EQ(runTool({"render", project, "--out", frames + "/f_[###].png", "-q"}).exitCode, 0);
    for (const char* kind : {"mp4", "webm"}) {
        const bool alpha = std::string(kind) == "webm";
        const std::string chunked = dir.file(std::string("chunked.") + kind), single = dir.file(std::string("single.") + kind);
        ToolRun c = runTool({"render", project, "--out", chunked, "--jobs", "3"});
        ASSERT_EQ(c.exitCode, 0) << describe(c);
        ASSERT_EQ(runTool({"render", project, "--out", single, "--jobs", "1", "-q"}).exitCode, 0);
        const json s = probe(chunked);
        ASSERT_TRUE(s.is_object()) << kind << ": " << s.dump();
        EXPECT_EQ(s["nb_read_frames"], "96") << kind;
        EXPECT_EQ(s["r_frame_rate"], "24/1") << kind;
        EXPECT_EQ(s["avg_frame_rate"], "24/1") << kind;
        if (alpha) {
            // Joined, the track's AlphaMode comes with a tag of the same name, which ffprobe spells
            // in capitals; the alpha itself is in the quality below, taken with the alpha plane.
            const json tags = s.value("tags", json::object());
            EXPECT_EQ(tags.value("alpha_mode", tags.value("ALPHA_MODE", "")), "1") << kind << ": " << s.dump();
        }
        EXPECT_EQ(keyframesOf(chunked), 3) << kind << ": one keyframe for each chunk";
        EXPECT_EQ(keyframesOf(single), 1) << kind;
        const Quality qc = qualityOf(chunked, frames + "/f_%03d.png", alpha), qs = qualityOf(single, frames + "/f_%03d.png", alpha);
        EXPECT_EQ(qc.frames, 96) << kind;
        EXPECT_GE(qc.overall, 45) << kind;
        EXPECT_NEAR(qc.mean, qs.mean, 1.0) << kind;
        EXPECT_GE(qc.worst, qs.worst - 3.0) << kind;
    }
    EXPECT_TRUE(leftovers(dir.path).empty()) << leftovers(dir.path).front();
}

// A video is a saved file like any other: a symlink stays a link and its file gets the video
// with its mode, a hard link keeps both names on it, a FIFO is streamed the video, a 255-byte name
// fits, and a full device is the system's "No space left on device" with nothing else touched.
TEST_F(AnimationCli, VideosAreWrittenAsTheTargetIs) {
    const std::string real = folder("real") + "/v.gif";
    test::writeFile(real, "old");
    fs::permissions(real, fs::perms(0640));
    fs::create_symlink(real, dir.file("link.gif"));
    fs::create_hard_link(real, dir.file("hard.gif"));
    ASSERT_EQ(mkfifo(dir.file("fifo.gif").c_str(), 0644), 0);
    // Making a device node takes root, so the full-device part is left out for other users.
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(mknod(dir.file("full.gif").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    }
    const std::vector<std::string> common = {"--frames", "0-2", "--size", "32x18", "--quiet"};

    for (const char* via : {"link.gif", "hard.gif"}) {
        std::vector<std::string> args = {"render", project, "--out", dir.file(via)};
        args.insert(args.end(), common.begin(), common.end());
        ToolRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << via << ": " << describe(r);
        EXPECT_TRUE(fs::is_symlink(dir.file("link.gif"))) << via;
        // The two names are real and hard.gif. Renaming a new file over either one would split
        // them and leave a count of 1.
        EXPECT_EQ(fs::hard_link_count(real), 2u) << via;
        EXPECT_EQ(probe(real)["nb_read_frames"], "3") << via;
        EXPECT_EQ(fs::status(real).permissions(), fs::perms(0640)) << via;
        // Back to the old content for the next pass. This makes a new file, so the hard link has
        // to be made again; the symlink names a path and still works.
        fs::remove(real), test::writeFile(real, "old"), fs::permissions(real, fs::perms(0640));
        fs::remove(dir.file("hard.gif")), fs::create_hard_link(real, dir.file("hard.gif"));
    }

    std::string streamed;
    // Opening a FIFO normally blocks until the other end is opened too, so the reader needs its
    // own thread while the tool writes. The string is not to be read here before join returns.
    std::thread reader([&] { streamed = test::readFile(dir.file("fifo.gif")); });
    std::vector<std::string> args = {"render", project, "--out", dir.file("fifo.gif")};
    args.insert(args.end(), common.begin(), common.end());
    ToolRun fifo = runTool(args);
    reader.join();
    EXPECT_EQ(fifo.exitCode, 0) << describe(fifo);
    EXPECT_EQ(streamed.substr(0, 6), "GIF89a");
    EXPECT_EQ(fs::status(dir.file("fifo.gif")).type(), fs::file_type::fifo);

    // 251 + 4 = 255 bytes, the usual Linux limit for one name, so a temporary name made by adding
    // to it would be too long.
    const std::string longName = dir.file(std::string(251, 'v') + ".gif");
    args[3] = longName;
    ToolRun named = runTool(args);
    EXPECT_EQ(named.exitCode, 0) << describe(named);
    EXPECT_EQ(probe(longName)["nb_read_frames"], "3");

    if (root) {
        args[3] = dir.file("full.gif");
        ToolRun full = runTool(args);
        EXPECT_EQ(full.exitCode, 1) << describe(full);
        EXPECT_TRUE(mentions(full.err, "No space left on device")) << full.err;
        EXPECT_EQ(fs::status(dir.file("full.gif")).type(), fs::file_type::character);
    }
    // Looks at the top folder, where the links, the FIFO and the long name are. The call to front
    // runs just when the check fails, so the list then has an entry.
    EXPECT_TRUE(leftovers(dir.path).empty()) << leftovers(dir.path).front();
}

// Raw frames on standard output, each the still's straight RGBA (or BGRA) bytes.
TEST_F(AnimationCli, RawStreamsCarryEveryFrame) {
    ASSERT_EQ(runTool({"render", project, "--frames", "5", "--out", dir.file("five.png")}).exitCode, 0);
    const Image five = readPng(dir.file("five.png"));
    const std::size_t frameBytes = 160 * 90 * 4;
    // One process packs each frame in its own world, workers pack into memory shared with the
    // parent; rows with padding after them are packed without it.
    const struct {
        const char* format;
        const char* jobs;
        const char* padding;
    } cases[] = {{"rgba", "1", "0"}, {"rgba", "3", "0"}, {"bgra", "1", "12"}, {"bgra", "3", "0"}, {"rgba", "2", "12"}};
    for (const auto& c : cases) {
        const std::string name = std::string(c.format) + " with " + c.jobs + " jobs, padding " + c.padding;
        const std::string raw = dir.file("frames.raw");
        test::ToolLaunch launch({"render", project, "--frames", "0-9", "--out", "-", "--format", c.format, "--jobs", c.jobs,
                                 "--row-padding", c.padding});
        launch.stdoutFile = raw;
        test::RunningTool t(launch);
        ToolRun r = t.wait();
        ASSERT_EQ(r.exitCode, 0) << name << ": " << describe(r);
        const std::string bytes = test::readFile(raw);
        ASSERT_EQ(bytes.size(), 10 * frameBytes) << name;
        std::string expected(five.rgba.begin(), five.rgba.end());
        if (std::string(c.format) == "bgra") {
            for (std::size_t i = 0; i < expected.size(); i += 4) std::swap(expected[i], expected[i + 2]);
        }
        EXPECT_TRUE(bytes.compare(5 * frameBytes, frameBytes, expected) == 0) << name;
    }
}

// Standard output as a pipe is enlarged towards a frame, as far as this process may (a frame of
// 1280x720 is 3.6 MB; the pipe's 64 KiB would take it in 56 turns of writer and reader).
TEST_F(AnimationCli, RawStreamsEnlargeTheirPipe) {
    ASSERT_EQ(runTool({"new", project, "--force", "--size", "1280x720", "--duration", "4"}).exitCode, 0);
    const std::string fifo = dir.file("frames.fifo");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int in = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    ASSERT_GE(in, 0);
    test::ToolLaunch launch({"render", project, "--out", "-", "--format", "rgba", "--jobs", "1"});
    launch.stdoutFile = fifo;
    test::RunningTool t(launch);
    std::size_t got = 0;
    int size = -1;
    std::vector<char> buffer(1 << 20);
    for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60); std::chrono::steady_clock::now() < until;) {
        const ssize_t n = read(in, buffer.data(), buffer.size());
        if (n > 0 && size < 0) size = fcntl(in, F_GETPIPE_SZ);
        if (n > 0) got += std::size_t(n);
        if (n == 0 && got > 0) break;
        if (n <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    close(in);
    // The run's output is read back from the path once it ends: a plain file there now, not the FIFO.
    fs::remove(fifo);
    test::writeFile(fifo, "");
    EXPECT_EQ(t.wait().exitCode, 0);
    const std::size_t frame = 1280 * 720 * 4;
    EXPECT_EQ(got, 4 * frame);
    long most = 1 << 20;
    std::istringstream(test::readFile("/proc/sys/fs/pipe-max-size")) >> most;
    EXPECT_GE(size, int(std::min<std::size_t>(frame, std::size_t(most)))) << "the pipe held " << size << " bytes";
}

// Waits until a render is well under way: frames in place, or a video's frames flowing.
void waitUntilUnderWay(const std::string& seq, bool video) {
    const auto begin = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - begin < std::chrono::seconds(video ? 2 : 60)) {
        if (!video && pngsIn(seq).size() >= 3) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// A stop signal: the frames already renamed into place stay whole, no temporary or claim file is
// left, no video is left half made, and the exit status is 128 + the signal. Ctrl-C and a closed
// terminal reach the whole job (workers and ffmpeg too); kill reaches the parent alone.
TEST_F(AnimationCli, StopSignalsLeaveNoPartialFile) {
    // Far more frames than it can render before the stop, however fast the machine.
    ASSERT_EQ(runTool({"new", project, "--force", "--size", "640x360", "--duration", "5000"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", project, "Additional Lines=20", "Line Width=30"}).exitCode, 0);
    struct Case {
        int signal;
        bool wholeJob;
        const char* out;
    };
    for (const Case& c : {Case{SIGINT, true, "seq/f_[####].png"}, Case{SIGINT, true, "seq/anim.mp4"},
                          Case{SIGTERM, false, "seq/f_[####].png"}, Case{SIGTERM, false, "seq/anim.mp4"},
                          Case{SIGHUP, true, "seq/anim.mp4"}, Case{SIGQUIT, false, "seq/f_[####].png"}}) {
        const std::string seq = folder("seq");
        test::ToolLaunch launch({"render", project, "--out", dir.file(c.out), "--skip-existing", "--jobs", "2"});
        launch.ownGroup = true;
        test::RunningTool t(launch);
        waitUntilUnderWay(seq, mentions(c.out, ".mp4"));
        const std::size_t before = pngsIn(seq).size();
        kill(c.wholeJob ? -t.pid() : t.pid(), c.signal);
        ToolRun r = t.wait();
        SCOPED_TRACE(std::string(strsignal(c.signal)) + ", " + c.out + ", " + std::to_string(before) +
                     " frames in place at the stop");
        EXPECT_EQ(r.exitCode, 128 + c.signal) << describe(r);
        EXPECT_TRUE(mentions(r.err, "stopped by signal " + std::to_string(c.signal))) << r.err;
        EXPECT_TRUE(leftovers(seq).empty()) << leftovers(seq).front();
        const std::set<std::string> frames = pngsIn(seq);
        EXPECT_LT(frames.size(), 5000u);
        for (const std::string& name : frames) EXPECT_NO_THROW(readPng(seq + "/" + name)) << name;
        EXPECT_FALSE(fs::exists(seq + "/anim.mp4"));
        fs::remove_all(seq);
    }
}

// Under nohup the hangup is ignored before the tool starts: a closed terminal leaves the render,
// its workers and their claims alone, and every frame is written.
TEST_F(AnimationCli, IgnoredHangupLeavesTheRenderRunning) {
    ASSERT_EQ(runTool({"new", project, "--force", "--size", "640x360", "--duration", "120"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", project, "Additional Lines=20", "Line Width=30"}).exitCode, 0);
    const std::string seq = folder("seq");
    test::ToolLaunch launch({"render", project, "--out", seq + "/f_[###].png", "--skip-existing", "--jobs", "2"});
    launch.ignoredSignals = {SIGHUP};
    launch.ownGroup = true;
    test::RunningTool t(launch);
    waitUntilUnderWay(seq, false);
    ASSERT_LT(pngsIn(seq).size(), 120u) << "finished before the hangup could test anything";
    kill(-t.pid(), SIGHUP);
    ToolRun r = t.wait();
    EXPECT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_EQ(pngsIn(seq).size(), 120u);
    EXPECT_TRUE(leftovers(seq).empty()) << leftovers(seq).front();
}

// A script's background job (`cmd &`) starts with the interrupt and the quit ignored; `kill -INT`
// on it must still stop the render cleanly, as it does in the foreground.
TEST_F(AnimationCli, InterruptStopsABackgroundJobThatStartedIgnoringIt) {
    ASSERT_EQ(runTool({"new", project, "--force", "--size", "640x360", "--duration", "120"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", project, "Additional Lines=20", "Line Width=30"}).exitCode, 0);
    const std::string seq = folder("seq");
    test::ToolLaunch launch({"render", project, "--out", seq + "/f_[###].png", "--skip-existing", "--jobs", "2"});
    launch.ignoredSignals = {SIGINT, SIGQUIT};
    launch.ownGroup = true;
    test::RunningTool t(launch);
    waitUntilUnderWay(seq, false);
    ASSERT_LT(pngsIn(seq).size(), 120u) << "finished before the interrupt could test anything";
    kill(-t.pid(), SIGINT);
    ToolRun r = t.wait();
    EXPECT_EQ(r.exitCode, 128 + SIGINT) << describe(r);
    EXPECT_LT(pngsIn(seq).size(), 120u);
    EXPECT_TRUE(leftovers(seq).empty()) << leftovers(seq).front();
}

// A write the disk refuses (here a file size limit) stops the render at that frame with the OS's
// error; the frames before it stay whole, nothing partial is left; ffmpeg's failure likewise.
TEST_F(AnimationCli, FullDiskStopsAtTheFrameAndLeavesNoPartialFile) {
    const std::string serial = folder("serial"), limited = folder("limited");
    ASSERT_EQ(runTool({"render", project, "--out", serial + "/f_[##].png", "--jobs", "1"}).exitCode, 0);
    std::uintmax_t smallest = UINTMAX_MAX, largest = 0;
    for (const std::string& name : pngsIn(serial)) {
        smallest = std::min(smallest, fs::file_size(serial + "/" + name));
        largest = std::max(largest, fs::file_size(serial + "/" + name));
    }
    ASSERT_LT(smallest, largest);
    test::ToolLaunch launch({"render", project, "--out", limited + "/f_[##].png", "--jobs", "1"});
    launch.fileSizeLimit = long((smallest + largest) / 2);
    test::RunningTool t(launch);
    ToolRun r = t.wait();
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_TRUE(mentions(r.err, "File too large")) << r.err;
    EXPECT_TRUE(leftovers(limited).empty());
    EXPECT_GT(pngsIn(limited).size(), 0u);
    EXPECT_LT(pngsIn(limited).size(), 24u);
    for (const std::string& name : pngsIn(limited)) {
        EXPECT_EQ(test::readFile(limited + "/" + name), test::readFile(serial + "/" + name)) << name;
    }

    test::ToolLaunch videoLaunch({"render", project, "--out", limited + "/a.mp4"});
    videoLaunch.fileSizeLimit = 2000;
    test::RunningTool video(videoLaunch);
    ToolRun v = video.wait();
    EXPECT_EQ(v.exitCode, 1) << describe(v);
    EXPECT_TRUE(mentions(v.err, "ffmpeg failed")) << v.err;
    EXPECT_FALSE(fs::exists(limited + "/a.mp4"));
    EXPECT_TRUE(leftovers(limited).empty());
}

TEST_F(AnimationCli, MissingFfmpegNamesThePackage) {
    test::ToolLaunch launch({"render", project, "--out", dir.file("a.mov")});
    launch.path = "/nonexistent";
    test::RunningTool t(launch);
    ToolRun r = t.wait();
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(mentions(r.err, "needs Debian's ffmpeg package (apt-get install ffmpeg)")) << r.err;
    EXPECT_TRUE(leftovers(dir.path).empty());
    EXPECT_FALSE(fs::exists(dir.file("a.mov")));
}

// The fake module fails its render with 512 when Shape is Square; keyed Square from frame 3.
TEST(AnimationCliModule, ModuleErrorStopsAtThatFrame) {
    // No fixture here: this project needs the fake module's Shape control, so --plugin is given
    // with each command that makes, keys or renders it.
    test::ScratchDir dir;
    const std::string p = dir.file("p.json");
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
             {"--plugin", HOSTSIM_FAKE_MODULE, "new", p, "--size", "9x5"},
             {"--plugin", HOSTSIM_FAKE_MODULE, "key", p, "Shape@0=Round", "Shape@3=Square"}}) {
        ToolRun r = runTool(args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
    }
    // One worker takes the frames in order. Shape stays Round until its key at frame 3, so 0 to 2
    // are written, 3 fails, and 4 and 5 must not appear.
    ToolRun r = runTool({"--plugin", HOSTSIM_FAKE_MODULE, "render", p, "--frames", "0-5", "--out", dir.file("f_[#].png"),
                         "--jobs", "1"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(mentions(r.err, "render failed at frame 3: the module returned error 512")) << r.err;
    EXPECT_EQ(pngsIn(dir.path), (std::set<std::string>{"f_0.png", "f_1.png", "f_2.png"}));
    EXPECT_TRUE(leftovers(dir.path).empty());
}

}  // namespace
}  // namespace hostsim
