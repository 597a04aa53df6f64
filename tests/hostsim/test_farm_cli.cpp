// spanlet-host farm without a cluster: the dry run, the mistakes it refuses, an sbatch that fails,
// and the batch script itself run by bash as Slurm would run one task.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "farm/job.h"
#include "farm/slurm.h"
#include "support/subprocess.h"
#include "support.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;
using test::runTool;
using test::describe;
using test::ToolRun;


// Runs the built tool as a user would and checks its exit code, its messages and what it leaves on
// disk. The fixture makes a fresh 24-frame project for each test and names an output folder
// without creating it, so entries returning 0 for a folder that is absent lets one check cover
// both "not made" and "made but empty". The last test goes past the command line: it fills a
// manifest by hand, renders the batch script from it and has bash run that with Slurm's variables
// set.
std::size_t entries(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return 0;
    return std::distance(fs::directory_iterator(dir), fs::directory_iterator());
}

struct FarmCli : ::testing::Test {
    // Must stay the first member: the two paths below are initialised from it, in order of
    // declaration.
    test::ScratchDir dir;
    std::string project = dir.file("p.json");
    std::string shot = dir.file("shot");
    void SetUp() override {
        ToolRun made = runTool({"new", project, "--size", "64x36", "--duration", "24"});
        // A fatal failure in SetUp keeps the test body from running, so no test goes on without
        // its project.
        ASSERT_EQ(made.exitCode, 0) << describe(made);
    }
};

TEST_F(FarmCli, DryRunPrintsTheScriptAndTheSbatchLinesAndWritesNothing) {
    // 24 frames in tens make three tasks, so the array is 0-2, and --max-running 2 adds %2.
    ToolRun r = runTool({"farm", "slurm", project, "--frames", "0-23", "--chunk", "10", "--out", shot + "/f_[####].png",
                         "--video", shot + "/a.mp4", "--max-running", "2", "--partition", "gpu", "--time", "30",
                         "--sbatch-option=--account=vfx", "--dry-run"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // In turn: the script's table from task index to frames, the render command, the array's
    // sbatch line with the extra option passed through, and the encode job that waits for it. No
    // job number exists in a dry run, so <JOBID> stands in its place, quoted because < and > are
    // redirections to a shell.
    for (const char* expected : {"  0) frames='0-9' ;;\n  1) frames='10-19' ;;\n  2) frames='20-23' ;;\n",
                                 "render \"$project\" --frames \"$frames\" --skip-existing --claim-timeout 600s",
                                 "sbatch --parsable --job-name=spanlet-farm-1 --partition=gpu --time=30 "
                                 "--cpus-per-task=1 --account=vfx --array=0-2%2",
                                 "'--dependency=afterok:<JOBID>' --kill-on-invalid-dep=yes", "farm encode"}) {
        EXPECT_NE(r.out.find(expected), std::string::npos) << expected << "\n" << r.out;
    }
    EXPECT_FALSE(fs::exists(shot));
}

// Each mistake exits 1 naming what was wrong, before anything is written or submitted.
TEST_F(FarmCli, MistakesAreRefusedBeforeAnythingIsWritten) {
    const std::string out = shot + "/f_[####].png";
    // Each row has one mistake in an otherwise good call, so the expected text has to come from
    // that argument.
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"--frames", "0-23", "--chunk", "0", "--out", out}, "--chunk 0 is not a number of frames per task"},
        {{"--frames", "0-23", "--chunk", "5", "--out", shot + "/f.png"}, "has no frame number"},
        {{"--frames", "0-23", "--chunk", "5", "--out", shot + "/f_[####].exr"}, "is not a PNG sequence"},
        {{"--frames", "0-99", "--chunk", "5", "--out", out}, "0-23"},  // the composition's frames
        {{"--frames", "0-23", "--chunk", "5", "--out", out, "--time", "1h"}, "is not a Slurm time limit"},
        {{"--frames", "0-23", "--chunk", "5", "--out", out, "--video", shot + "/a.avi"}, "is not a video render writes"},
        {{"--frames", "0-23", "--chunk", "5", "--out", out, "--video", dir.file("a.mp4")}, "is not in the job's folder"},
        {{"--frames", "0-23", "--chunk", "5", "--out", out, "--claim-timeout", "soon"}, "soon"},
        {{"--frames", "0-23", "--chunk", "5", "--out", out, "--max-running", "-1"}, "--max-running -1"},
        {{"--frames", "0-23", "--chunk", "5", "--out", dir.file("sh\\ot") + "/f_[##].png"}, "backslash"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"farm", "slurm", project};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << c.expected << "\n" << describe(r);
        EXPECT_EQ(entries(shot), 0u) << c.expected;
    }
    // The folder holds the project but no manifest; that is an error, not an empty status.
    ToolRun none = runTool({"farm", "status", dir.path});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("holds no farm job"), std::string::npos) << describe(none);
}

// A submission that fails (here: no sbatch on PATH) leaves no manifest or script that status would
// take for a job.
TEST_F(FarmCli, FailedSubmissionLeavesNoJobBehind) {
    // Copied into a string, as the pointer from getenv may no longer be valid after setenv.
    const std::string saved = getenv("PATH") ? getenv("PATH") : "";
    // The scratch folder holds no sbatch, so the submission fails even on a machine with Slurm
    // installed.
    setenv("PATH", dir.path.c_str(), 1);
    ToolRun r = runTool({"farm", "slurm", project, "--frames", "0-23", "--chunk", "5", "--out", shot + "/f_[####].png"});
    // Put back before the checks, because later tests in this process find bash through PATH.
    setenv("PATH", saved.c_str(), 1);
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_NE(r.err.find("cannot run sbatch"), std::string::npos) << describe(r);
    EXPECT_FALSE(fs::exists(manifestPath(shot, 1)));
    EXPECT_FALSE(fs::exists(scriptPath(shot, 1)));
}

// One task as Slurm would start it, in a folder whose name a shell would misread: the chunk's
// frames, a report that parses, the messages and the start and exit record, nothing else run.
TEST_F(FarmCli, BatchScriptRendersItsChunkAndLeavesItsRecords) {
    const std::string folder = dir.file("it's $(touch pwned) `x`");
    fs::create_directory(folder);
    // The number is left at its default, and taskPrefix(folder, 1, ...) below relies on that being
    // 1.
    FarmManifest m;
    m.dir = folder;
    m.project = folder + "/project.json";
    fs::copy_file(project, m.project);
    m.out = folder + "/f_[####].png";
    m.frames = "0-23";
    m.chunkSize = 10;
    std::vector<int> frames;
    for (int f = 0; f < 24; ++f) frames.push_back(f);
    m.chunks = splitChunks(frames, 10);
    // The script starts the real tool and module from the build, so this test renders frames.
    m.host = SPANLET_HOST_PATH;
    m.plugin = SPANLET_MODULE_PATH;
    const std::string script = folder + "/task.sbatch";
    test::writeFile(script, renderScript(m));

    // The task index picks the chunk: index 2 of 0-9, 10-19, 20-23 is the short last one.
    setenv("SLURM_ARRAY_TASK_ID", "2", 1);
    setenv("SLURM_ARRAY_JOB_ID", "77", 1);
    ProgramRun run = runProgram({"bash", script});
    // One script serves the whole array, so an index past its chunks 0-2 must be refused by the
    // script itself, with exit code 2.
    setenv("SLURM_ARRAY_TASK_ID", "9", 1);
    ProgramRun beyond = runProgram({"bash", script});
    // Cleared so that programs started by later tests do not inherit them.
    unsetenv("SLURM_ARRAY_TASK_ID");
    unsetenv("SLURM_ARRAY_JOB_ID");

    EXPECT_EQ(run.exitCode, 0) << run.err;
    const std::string prefix = taskPrefix(folder, 1, 2, 77);
    nlohmann::json report = nlohmann::json::parse(test::readFile(prefix + ".json"));
    EXPECT_EQ(report["frames_written"], 4);
    for (int f = 20; f < 24; ++f) EXPECT_TRUE(fs::exists(folder + "/f_00" + std::to_string(f) + ".png")) << f;
    // The last frame of the chunk before; it would be here if the task had rendered more than its
    // own.
    EXPECT_FALSE(fs::exists(folder + "/f_0019.png"));
    const std::string record = test::readFile(prefix + ".task");
    EXPECT_NE(record.find("task=77_2 frames=20-23\n"), std::string::npos) << record;
    EXPECT_NE(record.find("exit=0 end="), std::string::npos) << record;
    EXPECT_TRUE(fs::exists(prefix + ".err"));
    // The report may stand only under its final name, with no partial file beside it.
    EXPECT_FALSE(fs::exists(prefix + ".json.part"));
    EXPECT_EQ(beyond.exitCode, 2);
    EXPECT_NE(beyond.err.find("has no chunk 9"), std::string::npos) << beyond.err;
    // The touch in the folder's name has a relative path, so both the scratch folder and the
    // current directory are checked for its file.
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
    EXPECT_FALSE(fs::exists("pwned"));
}

}  // namespace
}  // namespace hostsim
