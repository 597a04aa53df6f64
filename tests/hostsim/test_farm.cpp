// The farm's own logic without a cluster: chunks, quoting, time limits, what a folder's files and
// Slurm's answers say about each frame, and what a resume would do with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <filesystem>

#include "support/error.h"
#include "farm/resume.h"
#include "farm/slurm.h"
#include "farm/status.h"
#include "farm/verify.h"
#include "support/subprocess.h"
#include "support.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// Tests the farm's steps roughly in the order a job meets them: splitting frames into chunks,
// quoting and checking what goes to Slurm, reading the queue, judging the folder, planning a
// resume and comparing images. The folder tests write real files through FarmFolder and hand
// readFarmStatus a made-up queue and time, so no cluster is asked. planResume works on the status
// that call returns, so an error in judging frames can also surface in the resume tests.
TEST(FarmChunks, SplitIntoRunsOfTheChunkSize) {
    std::vector<int> range;
    for (int f = 0; f < 96; ++f) range.push_back(f);
    // The size counts frames, not the span they cover: with size 3, the list 0,1,2,10,11,20,30,31
    // gives "0-2", then "10-11,20", then "30-31". A size above the number of frames gives one
    // chunk.
    struct Case {
        std::vector<int> frames;
        int size;
        std::vector<std::string> frameLists;
    } cases[] = {
        {range, 10, {"0-9", "10-19", "20-29", "30-39", "40-49", "50-59", "60-69", "70-79", "80-89", "90-95"}},
        {range, 96, {"0-95"}},
        {range, 200, {"0-95"}},
        {{5}, 1, {"5"}},
        {{0, 1, 2, 10, 11, 20, 30, 31}, 3, {"0-2", "10-11,20", "30-31"}},
        {{7, 3, 4}, 2, {"7,3", "4"}},  // the order given is kept
    };
    for (const Case& c : cases) {
        std::vector<Chunk> chunks = splitChunks(c.frames, c.size);
        ASSERT_EQ(chunks.size(), c.frameLists.size()) << c.size;
        // The chunks laid end to end must equal the input, which rules out a lost, repeated or
        // reordered frame.
        std::vector<int> joined;
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            EXPECT_EQ(chunks[i].index, int(i));
            EXPECT_EQ(chunks[i].frameList, c.frameLists[i]);
            EXPECT_LE(chunks[i].frames.size(), std::size_t(c.size));
            joined.insert(joined.end(), chunks[i].frames.begin(), chunks[i].frames.end());
        }
        EXPECT_EQ(joined, c.frames);
    }
    // Chunks of no frames could never cover the range.
    EXPECT_THROW(splitChunks(range, 0), Error);
}

// What bash makes of a quoted word is the text itself, whatever it holds.
TEST(FarmScript, QuotedWordsReachBashUnchanged) {
    test::ScratchDir dir;
    for (const std::string& text : std::vector<std::string>{"plain", "with space", "it's", "$(touch " + dir.file("pwned") + ")", "`id`", "a\nb",
                             "\"$HOME\" \\ ; | & *", ""}) {
        // printf %s adds no newline, so the output can be compared with the text exactly.
        ProgramRun run = runProgram({"bash", "-c", "printf %s " + shellQuote(text)});
        EXPECT_EQ(run.out, text);
    }
    // Exists only if bash ran the $(touch ...) text instead of printing it.
    EXPECT_FALSE(fs::exists(dir.file("pwned")));
    // Only the word with a space gets quotes; % and = need none.
    EXPECT_EQ(shellLine({"sbatch", "--array=0-9%4", "/a b/farm-1.sbatch"}), "sbatch --array=0-9%4 '/a b/farm-1.sbatch'");
}

TEST(FarmScript, TimeLimitsAsSbatchTakesThem) {
    for (const char* good : {"30", "30:00", "1:00:00", "2-0", "2-12:30", "2-12:30:15", "UNLIMITED", "INFINITE"}) {
        EXPECT_NO_THROW(checkTimeLimit(good)) << good;
    }
    // The whole text has to fit a form: a trailing blank, a fourth colon field or nothing after
    // "2-" is enough to refuse it.
    for (const char* bad : {"", "1h", "-5", "1:2:3:4", "2-", "ten", "30 "}) {
        EXPECT_THROW(checkTimeLimit(bad), Error) << bad;
    }
    // The second argument caps how many tasks run at once, and 0 leaves the cap out. Neighbouring
    // indexes are joined, so 3, 7, 8 becomes "3,7-8".
    EXPECT_EQ(arrayRange({0, 1, 2, 3}, 0), "0-3");
    EXPECT_EQ(arrayRange({3, 7, 8}, 2), "3,7-8%2");
}

TEST(FarmQueue, SqueueLinesByTask) {
    // Array tasks are keyed as job_index, a job without an array by its number alone; of() is
    // called with one or two arguments to match.
    std::map<std::string, TaskState> tasks = parseQueue("12_0 COMPLETED\n12_3 RUNNING\n12_4 PENDING\n13 PENDING\n");
    EXPECT_EQ(tasks.size(), 4u);
    // The first member says whether Slurm answered, the second holds the error if it did not.
    QueueView view{true, "", tasks};
    EXPECT_TRUE(view.of(12, 3).live());
    EXPECT_TRUE(view.of(12, 4).live());
    EXPECT_FALSE(view.of(12, 0).live());
    EXPECT_FALSE(view.of(12, 9).live());  // forgotten: ended
    EXPECT_EQ(view.of(12, 9).state, "");
    EXPECT_TRUE(view.of(13).live());
    for (const char* ended : {"CANCELLED", "FAILED", "TIMEOUT", "NODE_FAIL", "OUT_OF_MEMORY", "PREEMPTED"}) {
        EXPECT_FALSE(TaskState{ended}.live()) << ended;
    }
    // Waiting, paused or winding down still counts as live; only a task that has reached its end
    // does not.
    for (const char* live : {"CONFIGURING", "COMPLETING", "SUSPENDED", "REQUEUED"}) EXPECT_TRUE(TaskState{live}.live()) << live;
}

// A folder as a job of two chunks of four frames (0-3, 4-7) leaves it, with Slurm job 40.
struct FarmFolder {
    test::ScratchDir scratch;
    // Describes the latest add only. After a second one the folder holds two submissions, but this
    // holds the last.
    FarmManifest manifest;
    // The queue keys "40_0" and "40_1" in the tests below depend on these defaults: job 40, and
    // eight frames in chunks of four.
    explicit FarmFolder(int number = 1, std::vector<int> frames = {0, 1, 2, 3, 4, 5, 6, 7}, long long job = 40) {
        add(number, frames, job);
    }
    void add(int number, const std::vector<int>& frames, long long job) {
        // Starts afresh because the job is appended further down; without this a second add would
        // carry the first submission's job along.
        manifest = FarmManifest{};
        manifest.number = number;
        manifest.dir = scratch.path;
        manifest.project = scratch.file("project-0000000000000000.json");
        manifest.projectHash = "0000000000000000";
        manifest.out = scratch.file("f_[####].png");
        manifest.frames = frameListText(frames);
        manifest.chunkSize = 4;
        manifest.chunks = splitChunks(frames, 4);
        // The job lists the chunk indexes it was submitted for, here all of them: 0 and 1 for
        // eight frames.
        std::vector<int> all;
        for (const Chunk& c : manifest.chunks) all.push_back(c.index);
        manifest.jobs.push_back({job, "render", all, "", 0});
        // Saved once every field is set, since readFarmStatus is given only the folder and has to
        // find the job there.
        saveManifest(manifest);
    }
    std::string frame(int f) const {
        char name[32];
        // Has to agree with the [####] in manifest.out: frame 5 is f_0005.png. Claims add ".claim"
        // to the same name.
        std::snprintf(name, sizeof name, "f_%04d.png", f);
        return scratch.file(name);
    }
    void done(std::initializer_list<int> frames) const {
        // Not a real image; the status tests count a frame as done with just these three bytes in
        // its file.
        for (int f : frames) test::writeFile(frame(f), "png");
    }
    void claim(int f, const std::string& owner, std::int64_t age = 0) const {
        test::writeFile(frame(f) + ".claim", owner + "\n");
        // Age is read from the file's modification time, so an old claim is made by setting that
        // back. With 0 the file keeps the time it was written.
        if (age > 0) {
            struct utimbuf old = {std::time(nullptr) - age, std::time(nullptr) - age};
            utime((frame(f) + ".claim").c_str(), &old);
        }
    }
    // The task's record as the batch script writes it; exit < 0: started, never finished.
    void task(int chunk, int exit, const std::string& err = "", long long job = 40, int number = 1) const {
        // Number, chunk and job all go into the prefix, which the record and the messages share.
        std::string prefix = taskPrefix(scratch.path, number, chunk, job);
        std::string record = "start=1 host=node7 task=40_" + std::to_string(chunk) + " frames=x\n";
        if (exit >= 0) record += "exit=" + std::to_string(exit) + " end=2\n";
        test::writeFile(prefix + ".task", record);
        test::writeFile(prefix + ".err", err);
    }
};

// A queue that answered. An empty map therefore means Slurm knows none of the tasks, which is
// different from a view whose first member is false, where nothing can be concluded.
QueueView queue(std::map<std::string, TaskState> tasks) { return QueueView{true, "", std::move(tasks)}; }

// One letter per frame in the order of the status, so for frames 0-7 the position in the string is
// the frame number.
std::string statesOf(const FarmStatus& s) {
    std::string states;
    for (const FrameStatus& f : s.frames) {
        states += f.state == FrameState::Done      ? 'D'
                  : f.state == FrameState::Missing ? 'M'
                  : f.state == FrameState::Failed  ? 'F'
                  : f.staleClaim                   ? 's'
                                                   : 'C';
    }
    return states;
}

// Frame by frame: D done, C claimed, s stale claim, M missing, F failed.
TEST(FarmStatus, EachFrameFromTheFolderAndTheQueue) {
    // Names another host than the node7 of the task records, so a claim in these rows turns stale
    // through the queue or its age, not because its owner matches a task.
    const std::string me = "host=elsewhere pid=1 time=1";
    struct Case {
        const char* name;
        std::function<void(const FarmFolder&)> setUp;
        QueueView queue;
        // With 100, files written just now lie far in the future, so no claim can look too old and
        // only the queue decides. The last row needs real time, because its claim is set back 700
        // seconds from it.
        std::int64_t now;
        const char* states;
        // Queue and record decide together. For an ended task, a record without an exit line means
        // killed, exit=143 (128 + 15, SIGTERM) cancelled, and no record at all not run. If Slurm
        // gave no answer, the outcome is unknown.
        const char* outcomes;  // of chunk 0 and chunk 1
    } cases[] = {
        {"all finished",
         [](const FarmFolder& f) { f.done({0, 1, 2, 3, 4, 5, 6, 7}), f.task(0, 0), f.task(1, 0); },
         queue({{"40_0", {"COMPLETED"}}, {"40_1", {"COMPLETED"}}}), 100, "DDDDDDDD", "finished finished"},
        {"one running with its claim, one pending",
         [&](const FarmFolder& f) { f.done({0}), f.claim(1, me), f.task(0, -1); },
         queue({{"40_0", {"RUNNING"}}, {"40_1", {"PENDING"}}}), 100, "DCMMMMMM", "running pending"},
        {"killed mid-chunk: its claim is stale, the rest missing",
         [&](const FarmFolder& f) { f.done({0, 1, 4, 5, 6, 7}), f.claim(2, me), f.task(0, -1), f.task(1, 0); },
         queue({{"40_0", {"CANCELLED"}}, {"40_1", {"COMPLETED"}}}), 100, "DDsMDDDD", "killed finished"},
        {"killed long ago: Slurm has forgotten the task",
         [&](const FarmFolder& f) { f.done({0, 4, 5, 6, 7}), f.claim(1, me), f.task(0, -1), f.task(1, 0); },
         queue({}), 100, "DsMMDDDD", "killed finished"},
        {"failed: its missing frames are failed, with the error",
         [](const FarmFolder& f) {
             // The error names frame 5 alone, yet 6 and 7 come out failed too: a failed task
             // answers for each frame of its chunk that is not there. Frame 4 was written before
             // and stays done.
             f.done({0, 1, 2, 3, 4}), f.task(0, 0),
                 f.task(1, 1, "spanlet-host: note: x\nspanlet-host: error: frame 5: cannot write 'f_0005.png'\n");
         },
         queue({{"40_0", {"COMPLETED"}}, {"40_1", {"FAILED"}}}), 100, "DDDDDFFF", "finished failed"},
        {"cancelled cleanly (TERM): no claim left",
         [](const FarmFolder& f) { f.done({0}), f.task(0, 143); },
         queue({{"40_0", {"CANCELLED"}}, {"40_1", {"CANCELLED"}}}), 100, "DMMMMMMM", "cancelled not run"},
        {"Slurm cannot be asked: nothing is known to have ended",
         [&](const FarmFolder& f) { f.claim(0, me), f.task(0, -1); },
         QueueView{false, "squeue failed", {}}, 100, "CMMMMMMM", "unknown unknown"},
        {"a claim older than the timeout is stale though its task runs",
         [&](const FarmFolder& f) { f.claim(0, me, 700), f.task(0, -1); },
         queue({{"40_0", {"RUNNING"}}, {"40_1", {"RUNNING"}}}), std::time(nullptr), "sMMMMMMM", "running running"},
    };
    for (const Case& c : cases) {
        FarmFolder folder;
        c.setUp(folder);
        FarmStatus s = readFarmStatus(folder.scratch.path, c.now, c.queue);
        EXPECT_EQ(statesOf(s), c.states) << c.name;
        // Fatal, because the next line indexes both chunks.
        ASSERT_EQ(s.chunks.size(), 2u);
        EXPECT_EQ(s.chunks[0].latest()->outcome + " " + s.chunks[1].latest()->outcome, c.outcomes) << c.name;
    }
}

TEST(FarmStatus, ReportsNameTheErrorTheStaleClaimAndTheMissingFrames) {
    // Chunk 0 was killed, so frame 2 keeps a stale claim and 3 is merely missing; chunk 1 failed,
    // so 5, 6 and 7 are failed. With 0, 1 and 4 done that makes 3 + 1 + 1 + 3 = 8.
    FarmFolder folder;
    folder.done({0, 1, 4});
    folder.claim(2, "host=node7 pid=99 time=5");
    folder.task(0, -1);
    folder.task(1, 1, "spanlet-host: error: frame 5: the module returned error 512\n");
    FarmStatus s = readFarmStatus(folder.scratch.path, 100, queue({{"40_0", {"CANCELLED"}}, {"40_1", {"FAILED"}}}));
    std::string text = describeStatus(s);
    EXPECT_NE(text.find("frames: 8, 3 done, 1 claimed, 1 missing, 3 failed"), std::string::npos) << text;
    EXPECT_NE(text.find("claimed: frame 2 (host=node7 pid=99 time=5), stale: no task that renders it is running"),
              std::string::npos) << text;
    EXPECT_NE(text.find("missing: 3\n"), std::string::npos) << text;
    EXPECT_NE(text.find("failed: 5-7\n"), std::string::npos) << text;
    EXPECT_NE(text.find("task 40_1 failed [FAILED]: spanlet-host: error: frame 5: the module returned error 512"),
              std::string::npos) << text;
    nlohmann::json j = statusJson(s);
    EXPECT_EQ(j["failed"], 3);
    // The reason for a frame names the task as well as its error line, so it can be traced without
    // the chunk list.
    EXPECT_EQ(j["frames"][5]["reason"], "task 40_1: spanlet-host: error: frame 5: the module returned error 512");
    EXPECT_EQ(j["frames"][2]["stale"], true);
    EXPECT_EQ(j["complete"], false);
}

// The frames of a chunk rendered by a second submission are not failed while that one runs, and a
// resume resubmits each missing frame once.
TEST(FarmResume, PicksEachMissingFrameOnceAndLeavesLiveWorkAlone) {
    const std::string owner = "host=elsewhere pid=1 time=1";
    struct Case {
        const char* name;
        // Takes a folder it may change, unlike the status table, because two rows call add to put
        // in a second submission.
        std::function<void(FarmFolder&)> setUp;
        QueueView queue;
        bool force;
        // Submission number to the chunk indexes to run again. If 0 and 4-7 are done and 1 is
        // claimed, frames 2 and 3 still need chunk 0 of submission 1, hence {1, {0}}. When two
        // submissions share the missing frames, only the first one's chunk is listed.
        std::map<int, std::vector<int>> chunks;
        // Frames with a stale claim: takeOver if forced, otherwise waiting until the claim times
        // out. Force does not touch a chunk that is still running.
        std::vector<int> takeOver, waiting;
    } cases[] = {
        {"nothing to do", [](FarmFolder& f) { f.done({0, 1, 2, 3, 4, 5, 6, 7}); },
         queue({}), false, {}, {}, {}},
        {"a killed chunk, its claim left to the timeout",
         [&](FarmFolder& f) { f.done({0, 4, 5, 6, 7}), f.claim(1, owner), f.task(0, -1); },
         queue({{"40_0", {"CANCELLED"}}}), false, {{1, {0}}}, {}, {1}},
        {"the same with --force-claims", [&](FarmFolder& f) { f.done({0, 4, 5, 6, 7}), f.claim(1, owner), f.task(0, -1); },
         queue({{"40_0", {"CANCELLED"}}}), true, {{1, {0}}}, {1}, {}},
        {"only the claimed frame is missing and not forced: nothing to run yet",
         [&](FarmFolder& f) { f.done({0, 2, 3, 4, 5, 6, 7}), f.claim(1, owner), f.task(0, -1); },
         queue({{"40_0", {"CANCELLED"}}}), false, {}, {}, {1}},
        {"a running chunk is left alone", [](FarmFolder& f) { f.done({4, 5, 6, 7}), f.task(0, -1); },
         queue({{"40_0", {"RUNNING"}}}), true, {}, {}, {}},
        {"two submissions of the same frames: the first one's chunks run again, once",
         [](FarmFolder& f) { f.add(2, {0, 1, 2, 3, 4, 5, 6, 7}, 41), f.done({0, 1, 2, 3}); },
         queue({}), false, {{1, {1}}}, {}, {}},
        {"two submissions, the second still running those frames",
         [](FarmFolder& f) { f.add(2, {0, 1, 2, 3, 4, 5, 6, 7}, 41), f.done({0, 1, 2, 3}); },
         queue({{"41_1", {"RUNNING"}}}), false, {}, {}, {}},
    };
    for (const Case& c : cases) {
        FarmFolder folder;
        c.setUp(folder);
        FarmStatus s = readFarmStatus(folder.scratch.path, 100, c.queue);
        ResumePlan plan = planResume(s, c.force);
        EXPECT_EQ(plan.chunks, c.chunks) << c.name;
        EXPECT_EQ(plan.takeOver, c.takeOver) << c.name;
        EXPECT_EQ(plan.waiting, c.waiting) << c.name;
    }
    FarmFolder folder;
    // Without an answer from Slurm, a chunk still running cannot be told from a dead one, and
    // planning anyway could render its frames twice.
    EXPECT_THROW(planResume(readFarmStatus(folder.scratch.path, 100, QueueView{false, "no squeue", {}}), false), Error);
}

TEST(FarmResume, TakesOverOnlyTheClaimItJudged) {
    test::ScratchDir dir;
    const std::string claim = dir.file("f_0001.png.claim");
    // The file ends in a newline but the owner is passed without one, so the comparison has to
    // allow for it.
    test::writeFile(claim, "host=a pid=1 time=1\n");
    EXPECT_FALSE(takeOverClaim(claim, "host=b pid=2 time=2"));  // claimed again meanwhile: kept
    EXPECT_EQ(test::readFile(claim), "host=a pid=1 time=1\n");
    EXPECT_TRUE(takeOverClaim(claim, "host=a pid=1 time=1"));
    EXPECT_FALSE(fs::exists(claim));
    EXPECT_FALSE(takeOverClaim(claim, "host=a pid=1 time=1"));  // gone already
    // Counts whatever remains in the folder: taking over a claim may leave no renamed or temporary
    // file behind.
    std::size_t left = std::distance(fs::directory_iterator(dir.path), fs::directory_iterator());
    EXPECT_EQ(left, 0u);
}

TEST(FarmVerify, SamplesSpreadAndDifferencesInWords) {
    std::vector<int> frames;
    for (int f = 10; f < 20; ++f) frames.push_back(f);
    // First and last are included and the rest spread between: the middle of indexes 0-9 is 4.5,
    // cut to 4, which is frame 14.
    EXPECT_EQ(sampleFrames(frames, 3), (std::vector<int>{10, 14, 19}));
    EXPECT_EQ(sampleFrames(frames, 1), (std::vector<int>{10}));
    EXPECT_EQ(sampleFrames(frames, 0), (std::vector<int>{}));
    // Asking for more than there are gives each frame once.
    EXPECT_EQ(sampleFrames(frames, 50), frames);

    Image a{2, 2, std::vector<std::uint8_t>(16, 7)};
    Image b = a;
    EXPECT_EQ(compareImages(a, b), "");
    b.rgba[13] = 8;  // pixel 3: (1, 1)
    // Byte 13 at four bytes a pixel is pixel 13 / 4 = 3, and in rows of two that is x = 3 % 2 = 1,
    // y = 3 / 2 = 1.
    EXPECT_EQ(compareImages(a, b), "1 of 16 bytes differ from the frame rendered here, the first at pixel (1, 1)");
    // Holds the same 16 bytes, so only the check of the sizes can tell the two apart.
    Image c{1, 4, a.rgba};
    EXPECT_NE(compareImages(a, c).find("size 2x2 differs from 1x4"), std::string::npos);
}

}  // namespace
}  // namespace hostsim
