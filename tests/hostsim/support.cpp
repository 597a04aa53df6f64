// Scratch directories and a subprocess runner for the command-line tests.
#include "support.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace hostsim::test {

namespace fs = std::filesystem;

// Gives the host tests scratch directories, file helpers and several ways to run a child process.
// runTool and runCommand go through the shell and wait; runOnTerminal attaches the tool to a
// pseudo-terminal; inChild forks to measure the memory a function needs; RunningTool starts the
// tool and leaves the caller to wait for it or destroy it. The shell runs and RunningTool send
// output to files in a ScratchDir and read them once the process has ended, while the other two
// collect it through a descriptor as it arrives.
ScratchDir::ScratchDir() {
    std::string pattern = (fs::temp_directory_path() / "hostsim-test-XXXXXX").string();
    // mkdtemp overwrites the X characters in place, so it needs a writable, null-terminated
    // buffer.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!mkdtemp(name.data())) throw std::runtime_error("cannot make a scratch directory");
    path = name.data();
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports failure without throwing, which would end the program if it
    // escaped a destructor.
    fs::remove_all(path, ec);
}

// A file that cannot be opened reads as an empty string, the same as an empty file.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void writeFile(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

namespace {

std::string quoted(const std::string& arg) {
    std::string q = "'";
    // A single quote cannot appear inside single quotes, so each one closes the string, adds an
    // escaped quote and reopens it: it's becomes 'it'\''s'.
    for (char c : arg) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

}  // namespace

std::string refusal(const std::function<void()>& attempt) {
    try {
        attempt();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "(accepted)";
}

std::string describe(const ToolRun& run) { return "exit " + std::to_string(run.exitCode) + "\n" + run.out + run.err; }

ToolRun runTool(const std::vector<std::string>& args, const std::vector<std::string>& env) {
    std::vector<std::string> argv{SPANLET_HOST_PATH};
    argv.insert(argv.end(), args.begin(), args.end());
    return runCommand(argv, env);
}

ToolRun runCommand(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    ScratchDir dir;
    std::string command;
    // The name and its = stay unquoted, or the shell would not see an assignment: A=b c becomes
    // A='b c'. An entry must contain =; without one the whole entry would be taken as the command
    // word. Setting variables this way leaves the test process's own environment alone.
    for (const std::string& e : env) command += e.substr(0, e.find('=') + 1) + quoted(e.substr(e.find('=') + 1)) + " ";
    for (std::size_t i = 0; i < argv.size(); ++i) {
        if (i) command += ' ';
        command += quoted(argv[i]);
    }
    // Each call has its own directory, so parallel runs never share output files. A tool that
    // reads standard input meets end of file at once.
    command += " >" + quoted(dir.file("out")) + " 2>" + quoted(dir.file("err")) + " </dev/null";
    int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readFile(dir.file("out"));
    run.err = readFile(dir.file("err"));
    return run;
}

ToolRun runOnTerminal(const std::vector<std::string>& args, const std::string& input) {
    std::vector<std::string> words = args;
    words.insert(words.begin(), SPANLET_HOST_PATH);
    std::vector<char*> argv;
    // The pointers refer to the strings in words, which must not change from here until execv.
    for (std::string& a : words) argv.push_back(a.data());
    argv.push_back(nullptr);
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    if (pid < 0) throw std::runtime_error("cannot open a pseudo-terminal");
    if (pid == 0) {
        // An ignored signal stays ignored across exec, so the defaults are restored first.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        execv(argv[0], argv.data());
        // Reached only if execv fails. _exit skips the exit handlers and stream buffers copied
        // from the test process.
        _exit(127);
    }
    // Typed ahead: the terminal holds the line until the tool reads it, as a user's typing would be.
    if (!input.empty()) (void)!write(master, input.data(), input.size());
    ToolRun run;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    char buf[4096];
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd p{master, POLLIN, 0};
        // Waking every 100 ms lets the loop check the deadline even when the tool prints nothing.
        if (poll(&p, 1, 100) <= 0) continue;
        const ssize_t n = read(master, buf, sizeof buf);
        if (n <= 0) break;  // EIO once the tool and its terminal are gone
        run.out.append(buf, std::size_t(n));
    }
    // Without the kill, waitpid below would block for as long as a stuck tool lives.
    if (std::chrono::steady_clock::now() >= deadline) kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // Closed only after the child is reaped, since closing the master hangs up the terminal and
    // can end the tool with SIGHUP.
    close(master);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

// Runs body in a child process; returns what it wrote to the pipe and the memory it touched beyond
// what it had on starting, in KiB.
std::pair<std::string, long> inChild(const std::function<std::string()>& body) {
    int fds[2];
    if (pipe(fds) != 0) return {"no pipe", 0};
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        std::string text = body();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        // ru_maxrss is a peak, so the difference counts only growth beyond the starting peak:
        // 50000 before and 62000 after sends "12000", a newline, then the text.
        text = std::to_string(after.ru_maxrss - before.ru_maxrss) + "\n" + text;
        (void)!write(fds[1], text.data(), text.size());
        _exit(0);
    }
    // While the parent holds a write end, the read loop would never see end of file.
    close(fds[1]);
    std::string out;
    char buf[4096];
    // Drained before waitpid, because a child with more text than the pipe holds would block in
    // write and never exit.
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // Only the first newline separates the number from the text, so later ones stay in the result.
    const std::size_t line = out.find('\n');
    if (line == std::string::npos) return {"the child wrote nothing", 0};
    return {out.substr(line + 1), std::stol(out.substr(0, line))};
}

RunningTool::RunningTool(const ToolLaunch& launch) {
    out_ = launch.stdoutFile.empty() ? dir_.file("out") : launch.stdoutFile;
    err_ = dir_.file("err");
    std::vector<std::string> args = launch.args;
    args.insert(args.begin(), SPANLET_HOST_PATH);
    std::vector<char*> argv;
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    group_ = launch.ownGroup;
    // Taken before the fork, so the limit in waitAtMost runs from the launch and not from that
    // call.
    started_ = std::chrono::steady_clock::now();
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) {
        const int in = open("/dev/null", O_RDONLY);
        const int out = open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        // The test runner's own dispositions must not leak into the tool.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        // Comes after the defaults are restored, so SIGINT or SIGTERM can be in this list too.
        for (int sig : launch.ignoredSignals) std::signal(sig, SIG_IGN);
        if (launch.ownGroup) setpgid(0, 0);
        // Zero is a real limit, and only a negative value means none. A write past the limit
        // raises SIGXFSZ, or fails with EFBIG if that signal is ignored.
        if (launch.fileSizeLimit >= 0) {
            struct rlimit limit{rlim_t(launch.fileSizeLimit), rlim_t(launch.fileSizeLimit)};
            setrlimit(RLIMIT_FSIZE, &limit);
        }
        // execv does no PATH search, so this affects only what the tool itself looks up.
        if (!launch.path.empty()) setenv("PATH", launch.path.c_str(), 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    // Both sides set the group, so a signal to it cannot come before it exists.
    if (group_) setpgid(pid_, pid_);
}

RunningTool::~RunningTool() {
    if (pid_ > 0) {
        // A negative pid signals the whole process group, workers included. The members go after
        // this body, so the scratch directory outlives the process.
        kill(group_ ? -pid_ : pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
}

ToolRun RunningTool::waitAtMost(std::chrono::milliseconds limit, bool* inTime) {
    *inTime = true;
    // Looked at without reaping it, so wait() collects the status as usual.
    auto running = [this] {
        siginfo_t info{};
        // With WNOHANG, waitid succeeds and leaves si_pid at zero while the child still runs.
        return waitid(P_PID, id_t(pid_), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0;
    };
    while (running()) {
        if (std::chrono::steady_clock::now() - started_ > limit) {
            *inTime = false;
            // wait() then reaps the killed process and reports 137, which is 128 + 9 for SIGKILL.
            kill(group_ ? -pid_ : pid_, SIGKILL);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return wait();
}

ToolRun RunningTool::wait() {
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Keeps the destructor from signalling a pid the system may have reused. Call wait only once:
    // a second call would pass -1 to waitpid, which means any child.
    pid_ = -1;
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    run.out = readFile(out_);
    run.err = readFile(err_);
    return run;
}

}  // namespace hostsim::test
