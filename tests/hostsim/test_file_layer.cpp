// The file layer on every kind of target, with unnamed and with named temporary files: what is at
// the path afterwards, what the message says, and that no temporary file is left.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <thread>

#include "files/atomic_file.h"
#include "support/error.h"
#include "support/signals.h"
#include "support.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// The effective user decides, because that is what permission checks go by. Root passes mode bits
// and may chown, mknod and mount, so several cases arrange or check something else for it.
bool isRoot() { return geteuid() == 0; }

// Lists one level only, dot files and dangling links included, so a forgotten temporary file shows
// up as an extra name. A set compares equal whatever order the directory is read in.
std::set<std::string> namesIn(const std::string& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// A failed call is reported but does not end the test: the caller then gets a zeroed struct.
struct stat statOf(const std::string& path, bool follow = true) {
    struct stat st {};
    EXPECT_EQ(follow ? stat(path.c_str(), &st) : lstat(path.c_str(), &st), 0) << path;
    return st;
}

// A small tmpfs mounted for one case and always unmounted; empty path when mounting is refused.
struct SmallDisk {
    std::string path;
    // The path is set only once the mount has succeeded, so it also tells the destructor whether
    // there is anything to unmount.
    SmallDisk(const std::string& at, const char* options) {
        fs::create_directory(at);
        if (mount("tmpfs", at.c_str(), "tmpfs", 0, options) == 0) path = at;
    }
    ~SmallDisk() {
        // MNT_DETACH takes the mount out of the tree at once, even if a file on it is still open,
        // so the mount point can be deleted afterwards.
        if (!path.empty()) umount2(path.c_str(), MNT_DETACH);
    }
};

// Gives the message of the Error, or an empty string when the write succeeded. Any other exception
// type passes through and fails the test.
std::string writeError(const std::string& path, const std::string& content) {
    try {
        writeTextFileSafely(path, content);
    } catch (const Error& e) {
        return e.what();
    }
    return "";
}

// What a case's arrange step hands to the loop and to its check. A non-empty skip means the other
// fields are not used; an empty folder means no listing is compared.
struct Arranged {
    std::string path;         // what is written
    std::string skip;         // why the case cannot run here
    std::set<std::string> names;  // what the folder holds afterwards, no temporary file among them
    std::string folder;       // the folder holding the target
    std::shared_ptr<SmallDisk> disk;  // unmounted when the case ends, before its folder goes
};

Arranged target(std::string path, std::set<std::string> names, std::string folder,
                std::shared_ptr<SmallDisk> disk = nullptr) {
    return Arranged{std::move(path), "", std::move(names), std::move(folder), std::move(disk)};
}
Arranged skipped(std::string why) { return Arranged{"", std::move(why), {}, "", nullptr}; }

// One row of the table. The error is a part the message must contain, not the whole of it, and
// check runs after a refused write as well, to see that the target was left alone.
struct Case {
    const char* name;
    std::function<Arranged(const std::string& dir)> arrange;
    std::string content;
    const char* error;  // nullptr: the write succeeds
    std::function<void(const Arranged&)> check;
};

const std::string kOld = "old content\n";
const std::string kNew = "new content\n";

// The lambdas capture nothing: whatever a check needs from its arrange step travels in Arranged.
std::vector<Case> cases() {
    return {
        {"new file", [](const std::string& d) { return target(d + "/p.json", {"p.json"}, d); }, kNew, nullptr,
         [](const Arranged& a) {
             EXPECT_EQ(test::readFile(a.path), kNew);
             // umask can only be read by setting it, so it is set to 0 and put back at once.
             mode_t mask = umask(0);
             umask(mask);
             // A new file must have the mode a plain open would give it: with a umask of 022, 0666
             // becomes 0644. A temporary file's private 0600 carried over would fail here.
             EXPECT_EQ(statOf(a.path).st_mode & 0777, 0666 & ~mask);
         }},
        {"regular file keeps its mode and owner and is replaced whole",
         [](const std::string& d) {
             test::writeFile(d + "/p.json", kOld);
             // 0640 differs from the 0644 a new file gets under the common umask of 022, so a mode
             // that was not carried over is noticed.
             chmod((d + "/p.json").c_str(), 0640);
             if (isRoot()) {
                 EXPECT_EQ(chown((d + "/p.json").c_str(), 4321, 4322), 0);
             }
             return target(d + "/p.json", {"p.json"}, d);
         },
         kNew, nullptr,
         [](const Arranged& a) {
             struct stat st = statOf(a.path);
             EXPECT_EQ(test::readFile(a.path), kNew);
             // The wider mask also catches a setuid, setgid or sticky bit that should not be
             // there.
             EXPECT_EQ(st.st_mode & 07777, 0640u);
             if (isRoot()) {
                 EXPECT_EQ(st.st_uid, 4321u);
                 EXPECT_EQ(st.st_gid, 4322u);
             }
         }},
        {"symlink chain writes the real file and stays links",
         [](const std::string& d) {
             fs::create_directory(d + "/sub");
             test::writeFile(d + "/real.json", kOld);
             chmod((d + "/real.json").c_str(), 0600);
             // A relative link is resolved from the folder holding it: a.json leads to sub/b.json,
             // and ../real.json from sub is real.json beside a.json. Resolved from the top folder
             // instead, it would point outside the scratch directory.
             fs::create_symlink("../real.json", d + "/sub/b.json");
             fs::create_symlink("sub/b.json", d + "/a.json");
             return target(d + "/a.json", {"a.json", "sub", "real.json"}, d);
         },
         kNew, nullptr,
         [](const Arranged& a) {
             EXPECT_TRUE(fs::is_symlink(a.folder + "/a.json"));
             EXPECT_TRUE(fs::is_symlink(a.folder + "/sub/b.json"));
             EXPECT_EQ(test::readFile(a.folder + "/real.json"), kNew);
             EXPECT_EQ(statOf(a.folder + "/real.json").st_mode & 0777, 0600u);
             // The loop's listing does not look into sub, so a temporary file left beside the
             // middle link would only be seen here.
             EXPECT_EQ(namesIn(a.folder + "/sub"), std::set<std::string>{"b.json"});
         }},
        {"symlink to nothing creates its target",
         [](const std::string& d) {
             fs::create_symlink("made.json", d + "/link.json");
             return target(d + "/link.json", {"link.json", "made.json"}, d);
         },
         kNew, nullptr,
         [](const Arranged& a) {
             EXPECT_TRUE(fs::is_symlink(a.path));
             EXPECT_EQ(test::readFile(a.folder + "/made.json"), kNew);
         }},
        {"hard link is written in place for both names",
         [](const std::string& d) {
             // Twice the old text is 24 bytes and the new text is 12, so writing in place without
             // truncating would leave 12 old bytes at the end.
             test::writeFile(d + "/p.json", kOld + kOld);
             fs::create_hard_link(d + "/p.json", d + "/q.json");
             return target(d + "/p.json", {"p.json", "q.json"}, d);
         },
         kNew, nullptr,
         [](const Arranged& a) {
             EXPECT_EQ(test::readFile(a.folder + "/q.json"), kNew);  // shorter content: truncated
             // Renaming a new file over p.json would give it another inode and leave q.json with
             // the old content and a link count of 1.
             EXPECT_EQ(statOf(a.path).st_ino, statOf(a.folder + "/q.json").st_ino);
             EXPECT_EQ(statOf(a.path).st_nlink, 2u);
         }},
        {"read-only file is refused, for root too",
         [](const std::string& d) {
             test::writeFile(d + "/p.json", kOld);
             // The kernel lets root open this file for writing, and replacing it by rename asks
             // only for rights on the folder. The refusal therefore has to come from looking at
             // the mode.
             chmod((d + "/p.json").c_str(), 0444);
             return target(d + "/p.json", {"p.json"}, d);
         },
         kNew, "(the file is read-only)", [](const Arranged& a) { EXPECT_EQ(test::readFile(a.path), kOld); }},
        {"directory is refused",
         [](const std::string& d) {
             fs::create_directory(d + "/dir");
             return target(d + "/dir", {"dir"}, d);
         },
         kNew, "it is a directory", [](const Arranged& a) { EXPECT_TRUE(fs::is_empty(a.path)); }},
        {"character device is written through, not replaced",
         [](const std::string& d) {
             if (!isRoot()) return skipped("mknod needs root");
             // On Linux, major 1 and minor 3 is the null device. A node in the scratch directory
             // keeps the real one out of reach.
             EXPECT_EQ(mknod((d + "/null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
             return target(d + "/null", {"null"}, d);
         },
         kNew, nullptr,
         [](const Arranged& a) {
             struct stat st = statOf(a.path);
             EXPECT_TRUE(S_ISCHR(st.st_mode));
             EXPECT_EQ(st.st_rdev, makedev(1, 3));
         }},
        {"a full device reports the system's error",
         [](const std::string& d) {
             // As root a node of our own: a regression could otherwise replace the real one.
             if (!isRoot()) return target("/dev/full", {}, "");
             EXPECT_EQ(mknod((d + "/full").c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
             return target(d + "/full", {"full"}, d);
         },
         kNew, "No space left on device", [](const Arranged& a) { EXPECT_TRUE(S_ISCHR(statOf(a.path).st_mode)); }},
        {"read-only folder names the folder",
         [](const std::string& d) {
             fs::create_directory(d + "/ro");
             if (!isRoot()) {
                 test::writeFile(d + "/ro/p.json", kOld);
                 // The file goes in first, as nothing can be created once the folder is 0555. The
                 // file itself stays writable, so the folder is the only obstacle.
                 chmod((d + "/ro").c_str(), 0555);
                 return target(d + "/ro/p.json", {"p.json"}, d + "/ro");
             }
             // Root writes into any folder; a file system mounted read-only stops it.
             auto disk = std::make_shared<SmallDisk>(d + "/ro", "size=64k");
             if (disk->path.empty()) return skipped("cannot mount a tmpfs");
             test::writeFile(d + "/ro/p.json", kOld);
             // A remount keeps the contents, so p.json has to be written before this line and can
             // still be read after it.
             EXPECT_EQ(mount(nullptr, disk->path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, "size=64k"), 0);
             return target(d + "/ro/p.json", {"p.json"}, d + "/ro", disk);
         },
         kNew, "cannot create a file in folder '",
         [](const Arranged& a) {
             EXPECT_EQ(test::readFile(a.path), kOld);
             // Gives an ordinary user back the right to delete what is in the folder. On root's
             // read-only mount the call fails, which does not matter as the mount goes away.
             chmod(a.folder.c_str(), 0755);
         }},
        {"255-byte name",
         [](const std::string& d) {
             // 250 characters and ".json" make 255, the longest name common Linux file systems
             // take. A temporary name built by adding to the target's name would be too long.
             test::writeFile(d + "/" + std::string(250, 'n') + ".json", kOld);
             return target(d + "/" + std::string(250, 'n') + ".json", {std::string(250, 'n') + ".json"}, d);
         },
         kNew, nullptr, [](const Arranged& a) { EXPECT_EQ(test::readFile(a.path), kNew); }},
        {"full disk leaves the file as it was",
         [](const std::string& d) {
             if (!isRoot()) return skipped("mounting a tmpfs needs root");
             // The disk holds 64 KiB and the content is 256 KiB, so space runs out part-way
             // through the write, not at its start.
             auto disk = std::make_shared<SmallDisk>(d + "/small", "size=64k");
             if (disk->path.empty()) return skipped("cannot mount a tmpfs");
             test::writeFile(disk->path + "/p.json", kOld);
             return target(disk->path + "/p.json", {"p.json"}, disk->path, disk);
         },
         std::string(256 * 1024, 'x'), "No space left on device",
         [](const Arranged& a) { EXPECT_EQ(test::readFile(a.path), kOld); }},
    };
}

// The parameter chooses the kind of temporary file: true for unnamed, false for named. Each TEST_P
// below runs once with either.
class FileLayer : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override { useUnnamedTemporaries(GetParam()); }
    // Set back to true whatever the parameter was, so a run with named files does not change the
    // tests after it.
    void TearDown() override { useUnnamedTemporaries(true); }
};

TEST_P(FileLayer, EveryKindOfTarget) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        test::ScratchDir dir;
        // Declared before the Arranged, so destroyed after it: a mounted disk is gone before the
        // scratch directory is removed.
        Arranged a = c.arrange(dir.path);
        if (!a.skip.empty()) {
            // Only printed, because GTEST_SKIP would leave the test and drop the remaining cases
            // with it.
            std::printf("skipped \"%s\": %s\n", c.name, a.skip.c_str());
            continue;
        }
        std::string error = writeError(a.path, c.content);
        if (c.error) {
            EXPECT_NE(error.find(c.error), std::string::npos) << error;
            EXPECT_NE(error.find(a.path), std::string::npos) << error;  // names what it was writing
            if (std::string(c.error).find("folder") != std::string::npos) {
                EXPECT_NE(error.find(a.folder), std::string::npos) << error;
            }
        } else {
            EXPECT_EQ(error, "");
        }
        if (!a.folder.empty()) {
            EXPECT_EQ(namesIn(a.folder), a.names);
        }
        c.check(a);
    }
}

// A FIFO gets the content as a stream and stays a FIFO.
TEST_P(FileLayer, FifoIsWrittenThrough) {
    test::ScratchDir dir;
    const std::string fifo = dir.file("pipe");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Without O_NONBLOCK this open would itself wait for a writer, which only comes later on this
    // same thread.
    int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);  // open first, so the writer never blocks
    ASSERT_GE(reader, 0);
    writeTextFileSafely(fifo, kNew);
    pollfd p{reader, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 5000), 1);
    char buffer[64] = {};
    // One read is enough for 12 bytes, and the zeroed 64-byte buffer leaves the text terminated
    // for the comparison below.
    EXPECT_EQ(read(reader, buffer, sizeof buffer), ssize_t(kNew.size()));
    EXPECT_EQ(std::string(buffer), kNew);
    close(reader);
    EXPECT_TRUE(S_ISFIFO(statOf(fifo).st_mode));
    EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"pipe"});
}

// A writer that fails part-way leaves the target byte for byte as it was and nothing beside it.
TEST_P(FileLayer, FailingWriterChangesNothing) {
    test::ScratchDir dir;
    // A hard-linked target is written in place, so here the writer has to finish before the target
    // is touched at all. The second link is made only in the second round, hence 1 name and then
    // 2.
    for (bool hardLinked : {false, true}) {
        test::writeFile(dir.file("p.json"), kOld);
        if (hardLinked) fs::create_hard_link(dir.file("p.json"), dir.file("q.json"));
        EXPECT_THROW(writeFileSafely(dir.file("p.json"),
                                     [](std::FILE* f) {
                                         std::fputs("half", f);
                                         throw Error("the writer failed");
                                     }),
                     Error);
        EXPECT_EQ(test::readFile(dir.file("p.json")), kOld);
        EXPECT_EQ(namesIn(dir.path).size(), hardLinked ? 2u : 1u);
    }
}

// Of racing creators exactly one wins; the others write nothing.
TEST_P(FileLayer, ExclusiveCreateHasOneWinner) {
    test::ScratchDir dir;
    std::atomic<int> wins{0};
    std::vector<std::thread> racers;
    for (int i = 0; i < 8; ++i) {
        // The index is copied, since the loop changes it while the threads run. The rest may be
        // captured by reference because all threads are joined before it goes out of scope.
        racers.emplace_back([&, i] {
            if (createFileExclusively(dir.file("p.json"), [&](std::FILE* f) { std::fprintf(f, "%d\n", i); })) ++wins;
        });
    }
    for (std::thread& t : racers) t.join();
    EXPECT_EQ(wins.load(), 1);
    // Each racer writes one digit and a newline, so 2 bytes mean one whole content, with nothing
    // appended by a loser.
    EXPECT_EQ(test::readFile(dir.file("p.json")).size(), 2u);
    fs::create_symlink("nothing.json", dir.file("dangling.json"));
    // A dangling link already takes the name, though a check that follows links would call it
    // free. The listing below also shows that nothing.json was not created through it.
    EXPECT_FALSE(createFileExclusively(dir.file("dangling.json"), [](std::FILE*) {}));
    EXPECT_EQ(namesIn(dir.path), (std::set<std::string>{"p.json", "dangling.json"}));
}

INSTANTIATE_TEST_SUITE_P(Temporaries, FileLayer, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Unnamed" : "Named"; });

// A child writing with named temporaries pauses inside its writer; what is left after a signal.
pid_t pausedWriter(const std::string& path, bool cleanup, bool ignoreHangup = false) {
    int ready[2];
    if (pipe(ready) != 0) return -1;
    // If fork fails, the parent's path still works: with no writer left on the pipe the read ends
    // at once, and -1 is returned for the caller to check.
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        // An unnamed file would never appear in the folder, and the tests count what is in it.
        useUnnamedTemporaries(false);
        // Has to come before the stop signals are installed, since the case is about a hangup that
        // was already ignored by then.
        if (ignoreHangup) signal(SIGHUP, SIG_IGN);  // as nohup starts it
        if (cleanup) installStopSignals(removePendingTemporaries);
        try {
            // The byte is sent from inside the writer, when the temporary file already exists, so
            // the parent can list the folder as soon as the helper returns.
            writeFileSafely(path, [&](std::FILE*) {
                (void)!write(ready[1], "r", 1);
                pause();
            });
        } catch (...) {
        }
        // Leaves without running destructors or exit handlers: the child has a copy of the test's
        // state, and must not delete the scratch directory the parent still uses.
        _exit(0);
    }
    // With the parent's copy closed, a child that dies early gives the read below an end of file
    // instead of blocking it for good.
    close(ready[1]);
    char c;
    (void)!read(ready[0], &c, 1);
    close(ready[0]);
    return pid;
}

TEST(FileLayerSignals, InterruptedAndKilledWritersLeaveNothingBehind) {
    test::ScratchDir dir;
    test::writeFile(dir.file("p.json"), kOld);
    // A child still pausing when the test ends is killed and reaped, whatever the outcome.
    struct Children {
        // The guard is declared after the scratch directory, so the children are gone before their
        // folder is deleted.
        std::vector<pid_t> pids;
        ~Children() {
            for (pid_t pid : pids) {
                // A failed start is stored as -1 before it is asserted on, and kill with -1 would
                // signal every process this user may signal.
                if (pid > 0) kill(pid, SIGKILL), waitpid(pid, nullptr, 0);
            }
        }
    } children;
    // Caught: the temporary file goes and the exit status is 128 + the signal.
    for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
        pid_t pid = pausedWriter(dir.file("p.json"), true);
        ASSERT_GT(pid, 0);
        EXPECT_EQ(namesIn(dir.path).size(), 2u);  // the temporary file is there while it writes
        kill(pid, sig);
        int status = 0;
        waitpid(pid, &status, 0);
        // The child must have exited by itself, not died of the signal: 130 for SIGINT, 143 for
        // SIGTERM, 129 for SIGHUP.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + sig) << sig << " " << status;
        EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"p.json"}) << sig;
    }
    // Ignored at start: the hangup stays ignored and the write goes on; a SIGTERM still stops it.
    {
        pid_t pid = pausedWriter(dir.file("p.json"), true, true);
        ASSERT_GT(pid, 0);
        children.pids.push_back(pid);
        kill(pid, SIGHUP);
        int status = 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // With WNOHANG, 0 means the child is still running. The 100 ms before it give a hangup
        // that was wrongly acted on time to end the child.
        EXPECT_EQ(waitpid(pid, &status, WNOHANG), 0) << "a hangup ignored at start ended the writer";
        kill(pid, SIGTERM);
        waitpid(pid, &status, 0);
        // Once reaped, the number may be given to another process, so the guard must not kill it
        // later.
        children.pids.pop_back();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 128 + SIGTERM) << status;
        EXPECT_EQ(namesIn(dir.path), std::set<std::string>{"p.json"});
    }
    // kill -9 runs nothing: the next write into the folder removes what the dead writer left,
    // and keeps what a live one is writing.
    children.pids.push_back(pausedWriter(dir.file("p.json"), false));  // stays alive
    ASSERT_GT(children.pids.back(), 0);
    pid_t killed = pausedWriter(dir.file("p.json"), false);
    ASSERT_GT(killed, 0);
    kill(killed, SIGKILL);
    waitpid(killed, nullptr, 0);
    // p.json and two temporary files, one of the dead writer and one of the live one.
    ASSERT_EQ(namesIn(dir.path).size(), 3u);
    writeTextFileSafely(dir.file("q.json"), kNew);
    std::set<std::string> after = namesIn(dir.path);
    EXPECT_EQ(after.size(), 3u);  // p.json, q.json and the live writer's
    // The count alone proves little: 3 names would also be there if nothing had been removed and
    // q.json never made.
    EXPECT_TRUE(after.count("q.json"));
    EXPECT_EQ(test::readFile(dir.file("p.json")), kOld);
}

}  // namespace
}  // namespace hostsim
