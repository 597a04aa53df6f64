// What the host tests share: scratch directories, whole-file reads, running spanlet-host.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hostsim::test {

// A fresh directory under the system temp dir, removed with everything in it when it goes.
struct ScratchDir {
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    std::string path;
    std::string file(const std::string& name) const { return path + "/" + name; }
};

std::string readFile(const std::string& path);
void writeFile(const std::string& path, const std::string& text);

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// What attempt threw as its message, or "(accepted)" when it threw nothing: for tables of
// inputs that must be refused with a reason.
std::string refusal(const std::function<void()>& attempt);

// "exit N", then what the run printed: the context for a failed expectation.
std::string describe(const ToolRun& run);

// Runs the built spanlet-host with these arguments (no shell involved in their meaning) and
// NAME=VALUE entries added to its environment. Safe to call from several threads at once.
ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& env = {});
// Runs the built spanlet-host on a pseudo-terminal of its own (standard input, output and error,
// as in a terminal window), typing input into it; out is everything the terminal showed, the
// echo of what was typed included, with the terminal's "\r\n" line ends. Killed after 60 s.
ToolRun runOnTerminal(const std::vector<std::string>& args, const std::string& input = "");
// Runs any program (argv[0] looked up on PATH) the same way.
ToolRun runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env = {});

// Runs body in a forked child; returns the text it returned and the memory it committed beyond what
// it had on starting (the growth of its peak resident set), in KiB.
std::pair<std::string, long> inChild(const std::function<std::string()>& body);

// A spanlet-host running on its own, started without waiting: for concurrent runs, signals,
// file size limits (as a full disk shows itself) and another PATH.
struct ToolLaunch {
    explicit ToolLaunch(std::vector<std::string> a) : args(std::move(a)) {}
    std::vector<std::string> args;
    long fileSizeLimit = -1;        // bytes, RLIMIT_FSIZE; -1: none
    std::string path;               // PATH for the tool; empty: as ours
    std::string stdoutFile;         // empty: a file of the process's own
    std::vector<int> ignoredSignals;  // ignored when the tool starts, as nohup ignores SIGHUP
    bool ownGroup = false;            // a process group of its own, so a signal can reach all its workers
};

class RunningTool {
public:
    explicit RunningTool(const ToolLaunch& launch);
    ~RunningTool();
    RunningTool(const RunningTool&) = delete;
    RunningTool& operator=(const RunningTool&) = delete;
    int pid() const { return pid_; }
    // Waits for the end; exitCode is the exit status, or 128 + the signal that ended it.
    ToolRun wait();
    // The same, killing it once limit has passed since it started (*inTime false then).
    ToolRun waitAtMost(std::chrono::milliseconds limit, bool* inTime);

private:
    ScratchDir dir_;
    int pid_ = -1;
    bool group_ = false;
    std::chrono::steady_clock::time_point started_;
    std::string out_, err_;
};

}  // namespace hostsim::test
