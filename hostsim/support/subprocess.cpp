// posix_spawnp with both output pipes drained together, so a chatty program cannot block on a full one.
#include "support/subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "support/error.h"
#include "support/spawn.h"

namespace hostsim {

namespace {

// Owns a descriptor; -1 is none.
struct Fd {
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }
    void reset() {
        if (fd >= 0) close(fd);
        // Marked as none, so that a later reset or the destructor does not close a number that may
        // by then belong to another file.
        fd = -1;
    }
};

void makePipe(Fd* readEnd, Fd* writeEnd) {
    int fds[2];
    // Close-on-exec keeps these ends out of children; the program gets only the copies made for
    // its descriptors 1 and 2.
    if (pipe2(fds, O_CLOEXEC) != 0) throw Error(std::string("cannot make a pipe: ") + std::strerror(errno));
    readEnd->fd = fds[0];
    writeEnd->fd = fds[1];
}

}  // namespace

// Runs the program to its end: spawn it, close our write ends, drain both pipes until each reports
// its end, then collect the status.
ProgramRun runProgram(const std::vector<std::string>& argv) {
    if (argv.empty()) throw Error("no program to run");
    Fd outRead, outWrite, errRead, errWrite;
    makePipe(&outRead, &outWrite);
    makePipe(&errRead, &errWrite);
    pid_t pid;
    const int failed = spawnProgram(&pid, argv[0], argv,
                                    {{0, -1, "/dev/null", O_RDONLY}, {1, outWrite.fd, "", 0}, {2, errWrite.fd, "", 0}});
    if (failed != 0) throw Error("cannot run " + argv[0] + ": " + std::strerror(failed));
    // Must happen before the reading: while we hold a write end open, read never returns 0 and the
    // loop would not finish.
    outWrite.reset();
    errWrite.reset();

    ProgramRun run;
    pollfd fds[2] = {{outRead.fd, POLLIN, 0}, {errRead.fd, POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            // A hangup can come without POLLIN, and only a read then shows the end of the pipe.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
            if (n > 0) {
                sinks[i]->append(buffer, std::size_t(n));
            } else if (n == 0 || errno != EINTR) {
                // poll skips negative descriptors, so the other pipe is still waited for; outRead
                // or errRead keeps the real one and closes it.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    const int status = waitForExit(pid);
    // Follows the shell's convention: exit 3 gives 3, death by signal 9 gives 137.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : WIFSIGNALED(status) ? 128 + WTERMSIG(status) : -1;
    return run;
}

}  // namespace hostsim
