// Starting another program: the one place that sets up a child's descriptors and signals.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace hostsim {

// A descriptor the child starts with: `target` becomes a copy of our `source`, or, when source is
// -1, `path` opened with `flags`.
struct ChildFd {
    int target;
    int source = -1;
    std::string path;
    int flags = 0;
};

// Starts program (a path, or a name looked up in PATH when it holds no '/') with argv (argv[0] is
// the name it sees) and the descriptors given; every other one of ours must be close-on-exec. The
// child starts as a fresh program expects: no signal blocked (serve keeps its stops for one
// thread), SIGPIPE and SIGXFSZ at their defaults; a stop signal ignored when we started stays
// ignored for it too (nohup). Returns 0 with *pid set, or the error number (ENOENT: not found).
int spawnProgram(pid_t* pid, const std::string& program, const std::vector<std::string>& argv,
                 const std::vector<ChildFd>& fds);

// Waits for pid to end, going on after EINTR; returns its wait status.
int waitForExit(pid_t pid);

// How a wait status reads in a message: "exit status N", "signal N".
std::string describeExit(int status);

}  // namespace hostsim
