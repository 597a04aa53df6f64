// The stop signals' policy as a program sees it, each case in a child process of its own so the
// test runner keeps its dispositions: what a started program inherits, and which stops wait.
#include <gtest/gtest.h>
#include <signal.h>

#include <sstream>
#include <string>

#include "support.h"
#include "support/signals.h"
#include "support/subprocess.h"

namespace hostsim {
namespace {

// The mask in a /proc status line ("SigBlk:\t0000000000010002") as bits, signal N at bit N-1.
unsigned long long maskOf(const std::string& status, const std::string& key) {
    std::istringstream lines(status);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(key + ":", 0) == 0) return std::stoull(line.substr(key.size() + 1), nullptr, 16);
    }
    ADD_FAILURE() << "no " << key << " in " << status;
    return 0;
}

bool has(unsigned long long mask, int signal) { return (mask >> (signal - 1)) & 1; }

// serve's state when it starts xdg-open (stops deferred, blocked on every thread but the waiting
// one, SIGPIPE ignored), started under nohup: the program it starts blocks nothing, takes SIGPIPE
// and SIGXFSZ as a fresh program does, and keeps the hangup ignored.
TEST(StopSignals, AStartedProgramInheritsOnlyWhatWasIgnoredAtStart) {
    const std::string status = test::inChild([] {
        signal(SIGHUP, SIG_IGN);
        installStopSignals(nullptr);
        deferStops();
        keepStopsForThisThread();
        return runProgram({"cat", "/proc/self/status"}).out;
    }).first;
    EXPECT_EQ(maskOf(status, "SigBlk"), 0u);
    const unsigned long long ignored = maskOf(status, "SigIgn");
    EXPECT_TRUE(has(ignored, SIGHUP));
    for (int sig : {SIGPIPE, SIGXFSZ, SIGINT, SIGTERM, SIGQUIT}) EXPECT_FALSE(has(ignored, sig)) << strsignal(sig);
}

// A deferred stop only raises the flag; the one ignored at start never does, and the wait
// returns the signal that came.
TEST(StopSignals, ADeferredStopIsWaitedForAndAnIgnoredOneNeverCounts) {
    const std::string seen = test::inChild([] {
        signal(SIGQUIT, SIG_IGN);
        installStopSignals(nullptr);
        deferStops();
        keepStopsForThisThread();
        raise(SIGQUIT);
        raise(SIGTERM);  // blocked: pending until the wait lets it in
        const int before = stopSignal();
        const int received = waitForStop();
        return std::to_string(before) + " " + std::to_string(received) + " " + std::to_string(stopExitCode());
    }).first;
    EXPECT_EQ(seen, "0 " + std::to_string(SIGTERM) + " " + std::to_string(128 + SIGTERM));
}

}  // namespace
}  // namespace hostsim
