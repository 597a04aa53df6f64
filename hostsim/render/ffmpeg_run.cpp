// ffmpeg as a child: the spawn, the input pipe, the log, the wait that tells a failure from a stop.
#include "render/ffmpeg_run.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "render/video_out.h"
#include "support/error.h"
#include "support/pipe_buffer.h"
#include "support/signals.h"

namespace hostsim {

namespace {

// Lines of ffmpeg's log shown with a failure; its last ones say why.
constexpr std::size_t kLogLines = 8;

std::string lastLines(int fd) {
    std::string text;
    char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::size_t begin = text.size(), lines = 0;
    while (begin > 0 && lines < kLogLines) {
        begin = text.rfind('\n', begin - 1);
        if (begin == std::string::npos) {
            begin = 0;
            break;
        }
        ++lines;
    }
    return text.substr(begin == 0 ? 0 : begin + 1);
}

// Every source descriptor is first copied above every target, so that making one target never
// closes a source another still needs, and every copy into place clears close-on-exec.
int spawnWithHighSources(pid_t* pid, const std::string& program, const std::vector<std::string>& args,
                         std::vector<ChildFd> fds) {
    int above = 0;
    for (const ChildFd& fd : fds) above = std::max(above, fd.target + 1);
    std::vector<int> copies;
    int failed = 0;
    for (ChildFd& fd : fds) {
        if (fd.source < 0) continue;
        fd.source = fcntl(fd.source, F_DUPFD_CLOEXEC, above);
        if (fd.source < 0 && !failed) failed = errno;
        copies.push_back(fd.source);
    }
    const int spawned = failed ? failed : spawnProgram(pid, program, args, fds);
    for (int copy : copies) {
        if (copy >= 0) close(copy);
    }
    return spawned;
}

}  // namespace

std::string requireFfmpeg(const std::string& what) {
    const std::string program = findProgram("ffmpeg");
    if (program.empty()) {
        throw Error("ffmpeg was not found on PATH; writing " + what + " needs Debian's ffmpeg package (apt-get install ffmpeg)");
    }
    return program;
}

FfmpegRun::FfmpegRun(const std::string& program, std::vector<std::string> args, std::vector<ChildFd> fds, bool input,
                     std::size_t frameBytes, const std::string& shown)
    : shown_(shown) {
    log_ = memfd_create("ffmpeg-log", MFD_CLOEXEC);
    int pipeFds[2] = {-1, -1};
    if (log_ < 0 || (input && pipe2(pipeFds, O_CLOEXEC) != 0)) {
        const int saved = errno;
        stop();
        throw Error("cannot start ffmpeg: " + std::string(std::strerror(saved)));
    }
    fds.push_back(input ? ChildFd{0, pipeFds[0], "", 0} : ChildFd{0, -1, "/dev/null", O_RDONLY});
    fds.push_back({2, log_, "", 0});
    fds.push_back({1, -1, "/dev/null", O_WRONLY});
    args.insert(args.begin(), "ffmpeg");
    const int spawned = spawnWithHighSources(&pid_, program, args, fds);
    if (input) {
        close(pipeFds[0]);
        input_ = pipeFds[1];
        enlargePipe(input_, frameBytes);
    }
    if (spawned != 0) {
        pid_ = -1;
        stop();
        throw Error("cannot start " + program + ": " + std::strerror(spawned));
    }
}

FfmpegRun::~FfmpegRun() { stop(); }

void FfmpegRun::stop() {
    if (input_ >= 0) close(input_), input_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitForExit(pid_);
        pid_ = -1;
    }
    if (log_ >= 0) close(log_), log_ = -1;
}

std::string FfmpegRun::failure(int status) {
    std::string log = log_ >= 0 ? lastLines(log_) : "";
    return "ffmpeg failed (" + describeExit(status) + ") writing '" + shown_ + "'; nothing was kept" +
           (log.empty() ? "" : ". Its last lines:\n" + log);
}

void FfmpegRun::write(const std::uint8_t* data, std::size_t size) {
    try {
        writeAll(input_, data, size, "ffmpeg stopped taking frames");
    } catch (const Error&) {
        // Its exit status and log say more than the broken pipe does.
        close(input_);
        input_ = -1;
        const int status = waitForExit(pid_);
        pid_ = -1;
        const std::string why = failure(status);
        stop();
        checkStop();  // a stop for the whole job (Ctrl-C, a hangup) ended ffmpeg first
        throw Error(why);
    }
}

void FfmpegRun::wait() {
    if (input_ >= 0) close(input_), input_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) break;
        if (stopSignal()) {
            stop();
            throwStopped();
        }
    }
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string why = failure(status);
        stop();
        checkStop();
        throw Error(why);
    }
    stop();
}

}  // namespace hostsim
