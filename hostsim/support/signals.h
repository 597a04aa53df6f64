// How spanlet-host answers SIGINT, SIGTERM, SIGHUP and SIGQUIT: one policy, one handler, one
// place where signal dispositions change.
//
// SIGINT and SIGTERM always stop the command. SIGHUP and SIGQUIT stop it unless they were ignored
// when the program started (nohup's hangup), which then stays so. A stop ends a short
// command at once, after the file layer's named temporaries are removed; a long one (a range of
// frames, serve) when its loop next looks, so claims, partial videos and answers in flight are
// dealt with on the way out. Either way the exit status is 128 + the signal, except that serve
// ends with 0 when it was asked to stop (SIGINT, SIGTERM).
#pragma once

#include <signal.h>

#include <stdexcept>
#include <string>

namespace hostsim {

// Thrown when a command ends because a stop was asked; the command line exits stopExitCode().
struct Stopped : std::runtime_error {
    explicit Stopped(const std::string& what) : std::runtime_error(what) {}
};

// Once, at start-up, before any thread: makes every stop signal not ignored at start end the
// process with 128 + the signal, after cleanup (async-signal-safe; the file layer's
// removePendingTemporaries) has run.
void installStopSignals(void (*cleanup)() noexcept);

// From now on a stop signal only raises the flag that long loops look at (no SA_RESTART: a
// blocked read, write or wait returns EINTR, so the loop sees it at once). SIGPIPE and SIGXFSZ are
// ignored as well: a closed pipe or a file size limit is a write error to report, not a death.
void deferStops();

// serve: call before any other thread starts (threads inherit the mask, so no other thread ever
// takes a stop), after deferStops; waitForStop then sleeps on this thread until a stop arrives and
// returns its signal.
void keepStopsForThisThread();
int waitForStop();

// The signal that asked to stop, 0 while none has.
int stopSignal();
// 128 + the signal, the exit status of a command a signal stopped (130 for SIGINT).
int stopExitCode();
// Throws Stopped ("stopped by signal N") once a stop was asked.
void checkStop();
[[noreturn]] void throwStopped();

// While one lives, SIGPIPE is ignored (unless something else already handles it), so a write to
// a pipe whose reader went fails with EPIPE and says so, instead of ending the process silently.
class QuietPipe {
public:
    QuietPipe();
    ~QuietPipe();
    QuietPipe(const QuietPipe&) = delete;
    QuietPipe& operator=(const QuietPipe&) = delete;

private:
    struct sigaction old_ {};
    bool changed_ = false;
};

}  // namespace hostsim
