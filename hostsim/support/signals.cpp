// The stop signals: which ones are honoured, the one handler, and the two ways a stop ends a
// command (at once, or when its loop looks at the flag).
#include "support/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <csignal>
#include <mutex>

namespace hostsim {

namespace {

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

volatile std::sig_atomic_t gStopSignal = 0;
volatile std::sig_atomic_t gDeferred = 0;
// Set before the handler is installed and never changed after.
void (*gCleanup)() noexcept = nullptr;
// The stop signals that were ignored when the program started, as a bit per signal number. Read
// before this file installs anything: once the handler is in, the start's disposition is gone.
unsigned long gIgnoredAtStart = 0;

extern "C" void onStopSignal(int signal) {
    if (!gDeferred) {
        if (gCleanup) gCleanup();
        _exit(128 + signal);
    }
    if (gStopSignal == 0) gStopSignal = signal;
}

void rememberStart() {
    static std::once_flag once;
    std::call_once(once, [] {
        for (int sig : kStopSignals) {
            struct sigaction before {};
            if (sigaction(sig, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) gIgnoredAtStart |= 1ul << sig;
        }
    });
}

// SIGINT and SIGTERM are how a user or a script asks any command to stop, so they always stop it,
// even where a shell started the command ignoring the interrupt (`cmd &` in a script): `kill
// -INT` on such a job must not be lost. The hangup and the quit keep an ignore the command was
// started with (nohup): that is the one case where ignoring was asked for on purpose.
bool honoured(int signal) {
    if (signal == SIGINT || signal == SIGTERM) return true;
    return (gIgnoredAtStart & (1ul << signal)) == 0;
}

void handleStops() {
    rememberStart();
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int sig : kStopSignals) {
        if (honoured(sig)) sigaction(sig, &action, nullptr);
    }
}

sigset_t honouredStops() {
    sigset_t set;
    sigemptyset(&set);
    for (int sig : kStopSignals) {
        if (honoured(sig)) sigaddset(&set, sig);
    }
    return set;
}

bool ignore(int signal) {
    struct sigaction action {};
    action.sa_handler = SIG_IGN;
    sigemptyset(&action.sa_mask);
    return sigaction(signal, &action, nullptr) == 0;
}

}  // namespace

void installStopSignals(void (*cleanup)() noexcept) {
    gCleanup = cleanup;
    handleStops();
}

void deferStops() {
    gDeferred = 1;
    handleStops();
    ignore(SIGPIPE);
    ignore(SIGXFSZ);
}

void keepStopsForThisThread() {
    const sigset_t stops = honouredStops();
    pthread_sigmask(SIG_BLOCK, &stops, nullptr);
}

int waitForStop() {
    // The stops stay blocked between the look at the flag and the wait, and sigsuspend unblocks
    // them atomically, so one that lands in between is not lost.
    sigset_t during;
    pthread_sigmask(SIG_BLOCK, nullptr, &during);
    for (int sig : kStopSignals) {
        if (honoured(sig)) sigdelset(&during, sig);
    }
    while (gStopSignal == 0) sigsuspend(&during);
    return gStopSignal;
}

int stopSignal() { return gStopSignal; }

int stopExitCode() { return 128 + gStopSignal; }

void throwStopped() { throw Stopped("stopped by signal " + std::to_string(stopSignal())); }

void checkStop() {
    if (stopSignal()) throwStopped();
}

QuietPipe::QuietPipe() {
    sigaction(SIGPIPE, nullptr, &old_);
    if (old_.sa_handler == SIG_DFL) changed_ = ignore(SIGPIPE);
}

QuietPipe::~QuietPipe() {
    if (changed_) sigaction(SIGPIPE, &old_, nullptr);
}

}  // namespace hostsim
