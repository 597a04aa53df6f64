// A farm job's folder as the manifests describe it, read as something that may have been edited:
// encode and resume write nowhere but the folder, verify tells a changed project, and a huge or
// malformed manifest is refused at once, naming what is wrong.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "farm/job.h"
#include "files/image_hash.h"
#include "support.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using test::describe;
using test::runTool;
using test::ToolRun;

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

std::vector<std::string> namesIn(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A finished job of one chunk (frames 0-3, Slurm job 40) with a video to make, as farm slurm and
// its task leave it: the frozen project, the frames, the task's report, farm-1.json. Beside the
// folder, `outside` stands for anywhere else a manifest could point. squeue and sbatch are
// stand-ins on PATH: the queue knows no task, and a submission is given job 41.
struct FarmFolder : ::testing::Test {
    test::ScratchDir scratch;
    std::string project = scratch.file("p.json");
    std::string shot = scratch.file("shot");
    std::string outside = scratch.file("outside");
    std::string bin = scratch.file("bin");
    std::vector<std::string> env;
    json manifest;

    void SetUp() override {
        for (const std::string& d : {shot, outside, bin}) fs::create_directory(d);
        fakeProgram("squeue", "exit 0");
        fakeProgram("sbatch", "echo 41");
        env = {"PATH=" + bin + ":" + std::string(getenv("PATH"))};
        ASSERT_EQ(runTool({"new", project, "--size", "32x18", "--duration", "4"}).exitCode, 0);
        const std::string bytes = test::readFile(project);
        const std::string frozen = shot + "/project-" + contentHash(bytes.data(), bytes.size()) + ".json";
        fs::copy_file(project, frozen);
        ToolRun report = runTool({"render", frozen, "--frames", "0-3", "--out", shot + "/f_[####].png", "--json"});
        ASSERT_EQ(report.exitCode, 0) << describe(report);
        test::writeFile(taskPrefix(shot, 1, 0, 40) + ".json", report.out);
        manifest = {{"format", 1}, {"job", 1}, {"dir", shot}, {"source", project}, {"project", frozen},
                    {"project_hash", contentHash(bytes.data(), bytes.size())}, {"hash_algorithm", "XXH3-64"},
                    {"out", shot + "/f_[####].png"}, {"frames", "0-3"}, {"chunk", 4}, {"chunks", {"0-3"}},
                    {"video", shot + "/a.mp4"}, {"claim_timeout_seconds", 600}, {"cpus_per_task", 1},
                    {"host", SPANLET_HOST_PATH}, {"plugin", SPANLET_MODULE_PATH}, {"sbatch_options", json::array()},
                    {"jobs", {{{"id", 40}, {"kind", "render"}, {"chunks", {0}}, {"submitted_at", 1}}}}};
        saveManifestJson();
        test::writeFile(scriptPath(shot, 1), "#!/bin/bash\n");
    }
    void fakeProgram(const std::string& name, const std::string& body) {
        test::writeFile(bin + "/" + name, "#!/bin/sh\n" + body + "\n");
        chmod((bin + "/" + name).c_str(), 0755);
    }
    void saveManifestJson() { test::writeFile(manifestPath(shot, 1), manifest.dump(2)); }
    ToolRun farm(std::vector<std::string> args) {
        args.insert(args.begin(), "farm");
        return runTool(args, env);
    }
};

// The video goes where the folder is: a manifest whose "video" names another folder is refused,
// and one whose "dir" and paths were all moved elsewhere still has its video made in the folder.
TEST_F(FarmFolder, EncodeWritesOnlyInTheJobsFolder) {
    manifest["video"] = outside + "/v.mp4";
    saveManifestJson();
    ToolRun refused = farm({"encode", shot, "--job", "1"});
    EXPECT_EQ(refused.exitCode, 1) << describe(refused);
    EXPECT_TRUE(mentions(refused.err, "is not in the job's folder")) << refused.err;
    EXPECT_TRUE(namesIn(outside).empty());

    for (const char* key : {"project", "out", "video"}) {
        manifest[key] = outside + "/" + fs::path(manifest[key].get<std::string>()).filename().string();
    }
    manifest["dir"] = outside;
    saveManifestJson();
    ToolRun made = farm({"encode", shot, "--job", "1"});
    ASSERT_EQ(made.exitCode, 0) << describe(made);
    EXPECT_TRUE(fs::exists(shot + "/v.mp4"));
    EXPECT_TRUE(namesIn(outside).empty());

    // A link in the folder does not carry the video elsewhere, whether its target exists or not.
    manifest["video"] = outside + "/linked.mp4";  // the folder's linked.mp4, as the folder moved
    saveManifestJson();
    fs::create_symlink(outside + "/v.mp4", shot + "/linked.mp4");
    for (const bool targetExists : {false, true}) {
        if (targetExists) test::writeFile(outside + "/v.mp4", "kept");
        ToolRun linked = farm({"encode", shot, "--job", "1"});
        EXPECT_EQ(linked.exitCode, 1) << describe(linked);
        EXPECT_TRUE(mentions(linked.err, "leads out of the job's folder")) << linked.err;
        EXPECT_EQ(namesIn(outside), targetExists ? std::vector<std::string>{"v.mp4"} : std::vector<std::string>{});
    }
    EXPECT_TRUE(test::readFile(outside + "/v.mp4") == "kept") << "the file the link leads to was written";
}

// Resume rewrites the manifest, takes claims over and removes leftovers: all of it in the folder,
// whatever its "dir" and "out" say. Here frame 3 is missing, so chunk 0 is submitted again.
TEST_F(FarmFolder, ResumeWritesOnlyInTheJobsFolder) {
    fs::remove(shot + "/f_0003.png");
    test::writeFile(outside + "/f_0003.png.claim", "host=elsewhere pid=1\n");
    test::writeFile(outside + "/.f_0002.png.tmp-1", "x");
    const json original = manifest;
    manifest["dir"] = outside;
    manifest["out"] = outside + "/f_[####].png";
    manifest["project"] = outside + "/" + fs::path(manifest["project"].get<std::string>()).filename().string();
    manifest["video"] = nullptr;
    saveManifestJson();
    ToolRun r = farm({"resume", shot, "--force-claims"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_TRUE(mentions(r.out, "resubmitted chunks 0 of job 1 as Slurm job 41")) << r.out;
    EXPECT_EQ(namesIn(outside), (std::vector<std::string>{".f_0002.png.tmp-1", "f_0003.png.claim"}));
    const json saved = json::parse(test::readFile(manifestPath(shot, 1)));
    EXPECT_EQ(saved["jobs"].size(), 2u);
    EXPECT_EQ(saved["dir"], shot);

    // A manifest that is a link to a file elsewhere is not the folder's: refused before anything
    // is submitted, and the file it leads to is left as it was.
    fs::rename(manifestPath(shot, 1), outside + "/farm-1.json");
    fs::create_symlink(outside + "/farm-1.json", manifestPath(shot, 1));
    const std::string before = test::readFile(outside + "/farm-1.json");
    ToolRun linked = farm({"resume", shot});
    EXPECT_EQ(linked.exitCode, 1) << describe(linked);
    EXPECT_TRUE(mentions(linked.err, "leads out of the job's folder")) << linked.err;
    EXPECT_TRUE(test::readFile(outside + "/farm-1.json") == before) << "the file the link leads to was written";
    fs::remove(manifestPath(shot, 1));
    fs::rename(outside + "/farm-1.json", manifestPath(shot, 1));

    // A dry run prints the encode line the resume would submit: waiting for the chunks it resubmits.
    manifest = original;
    saveManifestJson();
    fs::remove(shot + "/f_0002.png");
    ToolRun plan = farm({"resume", shot, "--dry-run"});
    EXPECT_EQ(plan.exitCode, 0) << describe(plan);
    EXPECT_TRUE(mentions(plan.out, "would resubmit chunks 0 of job 1")) << plan.out;
    EXPECT_TRUE(mentions(plan.out, "'--dependency=afterok:<JOBID>' --kill-on-invalid-dep=yes")) << plan.out;

    // A video outside the folder (as an older farm slurm let one be) gets no encode job.
    manifest = original;
    manifest["video"] = outside + "/v.mp4";
    saveManifestJson();
    ToolRun dry = farm({"resume", shot, "--dry-run"});
    EXPECT_EQ(dry.exitCode, 0) << describe(dry);
    EXPECT_TRUE(mentions(dry.out, "not submitting the encode job of job 1")) << dry.out;
}

// The job's copy of the project is what every frame was rendered from: verify fails when it
// changed, and says so (passing) when only the project the user submitted changed since.
TEST_F(FarmFolder, VerifyComparesTheProjectWithTheHashTheJobRecorded) {
    ToolRun same = farm({"verify", shot, "--sample", "1"});
    ASSERT_EQ(same.exitCode, 0) << describe(same);
    EXPECT_FALSE(mentions(same.out, "changed")) << same.out;

    ASSERT_EQ(runTool({"set", project, "Line Width=20"}).exitCode, 0);
    ToolRun edited = farm({"verify", shot, "--sample", "1"});
    EXPECT_EQ(edited.exitCode, 0) << describe(edited);
    EXPECT_TRUE(mentions(edited.out, project + " has changed since farm job 1 was submitted")) << edited.out;

    ASSERT_EQ(runTool({"set", manifest["project"].get<std::string>(), "Line Width=20"}).exitCode, 0);
    ToolRun tampered = farm({"verify", shot, "--sample", "1"});
    EXPECT_EQ(tampered.exitCode, 1) << describe(tampered);
    EXPECT_TRUE(mentions(tampered.out, "has changed since farm job 1 was submitted")) << tampered.out;
    EXPECT_TRUE(mentions(tampered.out, "no frame can be checked against it")) << tampered.out;
}

// One task, one chunk, one missing frame: each said in the singular, as the counts of render are.
TEST_F(FarmFolder, CountsOfOneAreSaidInTheSingular) {
    const std::string single = scratch.file("single");
    ToolRun submitted = farm({"slurm", project, "--frames", "0-3", "--chunk", "4", "--out", single + "/f_[####].png"});
    ASSERT_EQ(submitted.exitCode, 0) << describe(submitted);
    EXPECT_TRUE(mentions(submitted.out, "Slurm job 41, 1 task of up to 4 frames (4 frames)")) << submitted.out;
    EXPECT_TRUE(mentions(test::readFile(scriptPath(single, 1)), "frames 0-3 in 1 chunk of 4,"));

    fs::remove(shot + "/f_0003.png");
    ToolRun verified = farm({"verify", shot, "--sample", "0"});
    EXPECT_EQ(verified.exitCode, 1) << describe(verified);
    EXPECT_TRUE(mentions(verified.err, "verify found 1 bad or missing frame in")) << verified.err;
}

// Each command refuses a manifest it cannot trust at once: its name and what is wrong in the
// message, never a hang on a range of two billion frames or a parse of gigabytes.
TEST_F(FarmFolder, HugeOrMalformedManifestsAreRefusedAtOnce) {
    struct Case {
        const char* name;
        std::function<void(json&)> edit;
        std::string text;  // written instead of the manifest when not empty
        const char* expected;
    };
    const std::vector<Case> cases = {
        {"a range of two billion frames", [](json& m) { m["chunks"] = {"0-2000000000"}; }, "", "not a frame 0 to"},
        {"a chunk longer than the chunk size", [](json& m) { m["chunks"] = {"0-1999999"}; }, "",
         "at most the job's chunk size"},
        {"a chunk size beyond any composition", [](json& m) { m["chunk"] = 2000000000; }, "", "chunk size 2000000000"},
        {"a chunk that is no list of frames", [](json& m) { m["chunks"] = {"0-3;rm"}; }, "", "not a frame"},
        {"a job naming a chunk it lacks", [](json& m) { m["jobs"][0]["chunks"] = {0, 99}; }, "", "names chunk 99 of 1"},
        {"frames outside the folder", [&](json& m) { m["out"] = outside + "/f_[####].png"; }, "",
         "is not a file of the job's folder"},
        {"another job's number", [](json& m) { m["job"] = 7; }, "", "says it is job 7"},
        {"a value of the wrong kind", [](json& m) { m["chunk"] = "four"; }, "", "is not a complete farm manifest"},
        {"nesting a million levels deep", nullptr, std::string(1000000, '[') + std::string(1000000, ']'),
         "deeper than 100 levels"},
        {"twenty megabytes", nullptr, "{\"format\": 1, \"pad\": \"" + std::string(20 << 20, ' ') + "\"}",
         "more than any farm manifest"},
    };
    const json good = manifest;
    for (const Case& c : cases) {
        manifest = good;
        if (c.edit) c.edit(manifest);
        c.text.empty() ? saveManifestJson() : test::writeFile(manifestPath(shot, 1), c.text);
        for (const char* command : {"status", "verify"}) {
            test::ToolLaunch launch({"farm", command, shot});
            launch.path = bin + ":" + std::string(getenv("PATH"));
            test::RunningTool t(launch);
            // Far beyond the moment it takes, even sanitized: a fault shows as the kill, not a slow pass.
            bool inTime = false;
            ToolRun r = t.waitAtMost(std::chrono::seconds(5), &inTime);
            EXPECT_TRUE(inTime) << c.name << ", " << command << " still ran after 5 s";
            EXPECT_EQ(r.exitCode, 1) << c.name << ", " << command << ": " << describe(r);
            EXPECT_TRUE(mentions(r.err, "farm-1.json")) << c.name << ", " << command << ": " << r.err.substr(0, 300);
            EXPECT_TRUE(mentions(r.err, c.expected)) << c.name << ", " << command << ": " << r.err.substr(0, 300);
            EXPECT_FALSE(mentions(r.err, "json.exception")) << c.name << ", " << command << ": " << r.err.substr(0, 300);
        }
    }
}

}  // namespace
}  // namespace hostsim
