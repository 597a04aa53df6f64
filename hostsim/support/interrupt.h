// Stopping a long command cleanly: SIGINT, SIGTERM, SIGHUP and SIGQUIT only raise a flag that
// loops look at, so claims and partial videos are removed on the way out (the file layer's own
// handler, which exits at once, is replaced for as long as a range renders).
#pragma once

#include <stdexcept>
#include <string>

namespace hostsim {

// Thrown when a command ends because a stop was asked; the command line exits stopExitCode().
struct Stopped : std::runtime_error {
    explicit Stopped(const std::string& what) : std::runtime_error(what) {}
};

// Installs the handlers (no SA_RESTART, so a blocked read or write returns EINTR and the loop
// sees the flag), ignores SIGPIPE (a closed pipe is an error to report, not a death) and SIGXFSZ
// (a file size limit is a write error, as a full disk is).
void installStopHandlers();
// The signal that asked to stop, 0 while none has.
int stopSignal();
// 128 + the signal, the exit status of a command a signal stopped (130 for SIGINT).
int stopExitCode();
// Raises the flag as a signal would (a worker told to stop by its parent, a test).
void requestStop(int signal);

}  // namespace hostsim
