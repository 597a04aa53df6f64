// Running another program with an exact argument list (no shell) and collecting what it printed.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

struct ProgramRun {
    int exitCode = -1;  // the program's exit status; 128 + N when signal N ended it
    std::string out;
    std::string err;
};

// Runs argv[0] (looked up in PATH when it holds no '/') with stdin from /dev/null and waits for it.
// Throws Error naming the program when it cannot be started (not installed, not executable).
ProgramRun runProgram(const std::vector<std::string>& argv);

}  // namespace hostsim
