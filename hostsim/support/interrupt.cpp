// The stop flag and its signal handlers.
#include "support/interrupt.h"

#include <csignal>

namespace hostsim {

namespace {

// Keeps the first stop request, whether from a signal or from requestStop, in one flag that the
// rest of the program polls; later requests do not replace it.
volatile std::sig_atomic_t gStopSignal = 0;

extern "C" void onStopSignal(int signal) {
    if (gStopSignal == 0) gStopSignal = signal;
}

}  // namespace

void installStopHandlers() {
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaction(sig, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
    std::signal(SIGXFSZ, SIG_IGN);
}

int stopSignal() { return gStopSignal; }

// Means something only once a stop was asked; before that it gives 128.
int stopExitCode() { return 128 + gStopSignal; }

void requestStop(int signal) {
    if (gStopSignal == 0) gStopSignal = signal;
}

}  // namespace hostsim
