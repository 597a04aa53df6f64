// Fault sweeps: run a command once to record its host calls, then once per recorded call with
// exactly that call failing, and check what must hold whichever call fails.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "report.h"

namespace spanlet::test {

// No code the module makes up itself, so a result equal to it can only come from the failing call.
constexpr PF_Err kSweepCode = 0x5EE9;

inline bool isSuiteAcquisition(const std::string& call) { return call.rfind("AcquireSuite ", 0) == 0; }
inline bool isSuiteRelease(const std::string& call) { return call.rfind("ReleaseSuite ", 0) == 0; }

// What the command must return when `call` fails with `code` and nothing else does: a refused
// suite ends it with PF_Err_BAD_CALLBACK_PARAM, a release the host refuses is no error of the
// command (the suite is given back either way), and any other failing call is the first error.
inline PF_Err expectedResult(const std::string& call, PF_Err code) {
    if (isSuiteAcquisition(call)) return PF_Err_BAD_CALLBACK_PARAM;
    if (isSuiteRelease(call)) return PF_Err_NONE;
    return code;
}

struct FaultRun {
    std::size_t index = 0;  // of the failing call in the recorded log
    std::string call;
    PF_Err expected = PF_Err_NONE;
    hostsim::CommandReport report;
};

struct Sweep {
    hostsim::CommandReport recorded;  // the run without faults
    std::vector<FaultRun> runs;       // one per recorded call
};

// run(plan) performs the command from the same starting state every time and returns its report.
template <class Run>
Sweep sweepEachCall(Run&& run, PF_Err code = kSweepCode) {
    Sweep sweep;
    sweep.recorded = run(hostsim::FaultPlan{});
    for (std::size_t i = 0; i < sweep.recorded.calls.size(); ++i) {
        FaultRun r;
        r.index = i;
        r.call = sweep.recorded.calls[i].name;
        r.expected = expectedResult(r.call, code);
        r.report = run(hostsim::FaultPlan{hostsim::failCallAt(i, code)});
        sweep.runs.push_back(std::move(r));
    }
    return sweep;
}

// Position of the n-th call (1-based) named `call` in a report, or the log's size when absent.
inline std::size_t positionOf(const hostsim::CommandReport& report, const std::string& call, int n = 1) {
    for (std::size_t i = 0; i < report.calls.size(); ++i) {
        if (report.calls[i].name == call && --n == 0) return i;
    }
    return report.calls.size();
}

// What every run must show, whatever the command: the chosen call is the one that failed, the
// expected result, and nothing left behind or misused. Empty when all holds.
inline std::string commonFailures(const FaultRun& r, PF_Err code = kSweepCode) {
    std::string why;
    if (r.index >= r.report.calls.size() || r.report.calls[r.index].name != r.call ||
        r.report.calls[r.index].injected != code) {
        why += "the call to fail was not made at the same place\n";
    }
    if (r.report.result != r.expected) {
        why += "result " + hostsim::describeError(r.report.result) + ", expected " +
               hostsim::describeError(r.expected) + "\n";
    }
    if (!hostsim::isClean(r.report)) why += hostsim::leftoverSummary(r.report);
    return why;
}

}  // namespace spanlet::test
