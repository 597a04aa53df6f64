// posix_spawn with the child's descriptors and signal dispositions set in one place.
#include "support/spawn.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

// Starts a child through posix_spawnp, waits for it and puts its end into words. spawnProgram
// gathers descriptor actions and signal attributes in one SpawnSetup, which frees them on every
// way out; the pid it sets goes to waitForExit, whose status describeExit reads.
extern char** environ;

namespace hostsim {

namespace {

// Owns what posix_spawn takes, so an early throw frees it.
struct SpawnSetup {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    SpawnSetup() {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup() {
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
    }
    // A copy would destroy the same actions and attributes a second time.
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;
};

void setSignals(posix_spawnattr_t* attributes) {
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored by a long command for its own writes, not to be inherited.
    sigaddset(&defaults, SIGPIPE);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigmask(attributes, &none);
    posix_spawnattr_setsigdefault(attributes, &defaults);
    // The mask and the default set take effect only when their flags are set here.
    posix_spawnattr_setflags(attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
}

}  // namespace

int spawnProgram(pid_t* pid, const std::string& program, const std::vector<std::string>& argv,
                 const std::vector<ChildFd>& fds) {
    if (argv.empty()) return EINVAL;
    SpawnSetup setup;
    for (const ChildFd& fd : fds) {
        if (fd.source >= 0) {
            // The actions run in the child in the order of fds, so an entry must not overwrite a
            // descriptor that a later one uses as its source. The copy dup2 makes is not
            // close-on-exec, so it survives into the program.
            posix_spawn_file_actions_adddup2(&setup.actions, fd.source, fd.target);
        } else {
            posix_spawn_file_actions_addopen(&setup.actions, fd.target, fd.path.c_str(), fd.flags, 0);
        }
    }
    setSignals(&setup.attributes);
    std::vector<char*> args;
    // The pointers lead into argv's own strings, which outlive the call; the cast only meets the C
    // signature.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    return posix_spawnp(pid, program.c_str(), &setup.actions, &setup.attributes, args.data(), environ);
}

int waitForExit(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return status;
}

std::string describeExit(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

}  // namespace hostsim
