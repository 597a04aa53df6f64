// Commands run at the same time on one project: every change that reports success is in the file,
// and a command that cannot get the project in time says who has it.
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <nlohmann/json.hpp>
#include <thread>

#include "files/project_lock.h"
#include "support.h"

namespace hostsim {
namespace {

using nlohmann::json;
using test::runTool;
using test::ToolRun;

using test::describe;

std::vector<ToolRun> runAllAtOnce(const std::vector<std::vector<std::string>>& commands,
                                  const std::vector<std::string>& env = {}) {
    std::vector<ToolRun> runs(commands.size());
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        threads.emplace_back([&, i] { runs[i] = runTool(commands[i], env); });
    }
    for (std::thread& t : threads) t.join();
    return runs;
}

// The test holds the project while the commands start, so they all queue on it and race for it
// the moment it is released: without the lock most of these changes are lost.
TEST(ProjectLocking, QueuedChangesAllLand) {
    test::ScratchDir dir;
    const std::string file = dir.file("p.json");
    ASSERT_EQ(runTool({"new", file}).exitCode, 0);
    const std::vector<std::string> floats = {"Style/Line Width",         "Style/Curvature",
                                             "Style/Curvature End",      "Style/Additional Lines",
                                             "Style/Stroke/Width",       "Style/Stroke/Opacity",
                                             "Style/Handles/Stroke Width", "Style/Handles/Opacity"};
    std::vector<std::vector<std::string>> commands;
    for (std::size_t i = 0; i < floats.size(); ++i) commands.push_back({"set", file, floats[i] + "=" + std::to_string(i + 2)});
    for (int i = 0; i < 3; ++i) commands.push_back({"press", file, "Create Nulls"});
    std::vector<ToolRun> runs;
    {
        ProjectLock held(file, LockMode::Exclusive);
        std::thread start([&] { runs = runAllAtOnce(commands); });
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        held.release();
        start.join();
    }
    for (const ToolRun& r : runs) EXPECT_EQ(r.exitCode, 0) << describe(r);
    json shown = json::parse(runTool({"show", file, "--json"}).out);
    std::map<std::string, json> value;
    for (const json& c : shown["controls"]) value[c["path"]] = c["value"];
    for (std::size_t i = 0; i < floats.size(); ++i) EXPECT_EQ(value[floats[i]], double(i + 2)) << floats[i];
    EXPECT_EQ(shown["layers"].size(), 7u);  // two nulls a press
    EXPECT_EQ(shown["undo"].size(), 3u);

    // Two undos at once undo two steps.
    for (const ToolRun& r : runAllAtOnce({{"undo", file}, {"undo", file}})) EXPECT_EQ(r.exitCode, 0) << describe(r);
    shown = json::parse(runTool({"show", file, "--json"}).out);
    EXPECT_EQ(shown["layers"].size(), 3u);
    EXPECT_EQ(shown["undo"].size(), 1u);
}

// Readers share the project, a writer waits for all of them; after the wait the command fails,
// names the holder and leaves the file as it was.
TEST(ProjectLocking, WaitEndsWithTheHolderNamed) {
    test::ScratchDir dir;
    const std::string file = dir.file("p.json");
    ASSERT_EQ(runTool({"new", file}).exitCode, 0);
    const std::string before = test::readFile(file);
    const std::vector<std::string> shortWait = {"SPANLET_LOCK_WAIT=0.3"};
    const std::string holder = "in use by another command (pid " + std::to_string(getpid()) + ": ";
    struct Case {
        LockMode held;
        std::vector<std::string> args;
        bool waitsOut;
    } cases[] = {
        {LockMode::Exclusive, {"set", file, "Width=3"}, true},
        {LockMode::Exclusive, {"show", file}, true},
        {LockMode::Exclusive, {"render", file, "--out", dir.file("o.png")}, true},
        {LockMode::Shared, {"press", file, "Create Nulls"}, true},
        {LockMode::Shared, {"show", file}, false},
    };
    for (const Case& c : cases) {
        ProjectLock held(file, c.held);
        ToolRun r = runTool(c.args, shortWait);
        if (c.waitsOut) {
            EXPECT_EQ(r.exitCode, 1) << describe(r);
            EXPECT_NE(r.err.find(holder), std::string::npos) << describe(r);
            EXPECT_NE(r.err.find("gave up after waiting 0.3 s"), std::string::npos) << describe(r);
        } else {
            EXPECT_EQ(r.exitCode, 0) << describe(r);
        }
    }
    EXPECT_EQ(test::readFile(file), before);
    ToolRun bad = runTool({"show", file}, {"SPANLET_LOCK_WAIT=soon"});
    EXPECT_NE(bad.err.find("SPANLET_LOCK_WAIT \"soon\""), std::string::npos) << describe(bad);
}

TEST(ProjectLocking, OfRacingNewsOneCreates) {
    test::ScratchDir dir;
    const std::string file = dir.file("p.json");
    std::vector<ToolRun> runs = runAllAtOnce({{"new", file}, {"new", file}, {"new", file}, {"new", file}});
    int created = 0;
    for (const ToolRun& r : runs) {
        if (r.exitCode == 0) {
            ++created;
        } else {
            EXPECT_NE(r.err.find("already exists"), std::string::npos) << describe(r);
        }
    }
    EXPECT_EQ(created, 1);
}

}  // namespace
}  // namespace hostsim
