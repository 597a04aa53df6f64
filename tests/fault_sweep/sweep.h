// The fault sweep: a command run once to record its host calls, then once per call with that call failing.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "alloc_faults.h"
#include "cairo_counter.h"
#include "host/host.h"
#include "fault_rules.h"
#include "files/png_io.h"

namespace sweep {

// What one run of a command left for the checks.
struct Outcome {
    hostsim::CommandReport report;
    CairoLive cairo;
    std::optional<hostsim::Image> picture;  // a render's output frame
    AllocationCount allocations;            // made for the module during the command
    // The command's own checks that failed (e.g. something that must happen even on error).
    std::vector<std::string> problems;
};

// A command as the sweep sends it: each run starts from a fresh host, so that no fault of an
// earlier run can leak into the next one.
struct Command {
    std::string name;
    std::function<Outcome(const hostsim::FaultPlan&)> run;
};

// Which allocation made for the module fails during each command from now on (1-based, as
// counted by AllocationCount); 0: none. Host set-up before the command never counts.
void setAllocationFault(std::size_t failAt);

// Runs one command the way every Command does: cairo count reset, the allocation fault armed
// for exactly the command, then both read back into the outcome.
template <class Send>
Outcome during(Send send);

struct SweepResult {
    std::size_t points = 0;             // fault points tried
    std::vector<std::string> failures;  // one line per broken promise, naming the point
};

// The fault-free run is checked as well (result 0, nothing left behind); then every call it
// recorded is failed in turn.
SweepResult sweepCommand(const Command& command);

// The checks every run gets: nothing held, nothing misused, every cairo object destroyed.
// Returns one line per problem.
std::vector<std::string> leftovers(const Outcome& outcome);

std::size_t allocationFault();
// Drawing allocations above this many bytes fail during each command (0: no limit).
void setDrawingLimit(std::size_t bytes);
std::size_t drawingLimit();
// Finds the module among the loaded objects the first time; afterwards does nothing.
void watchLoadedModule();

template <class Send>
Outcome during(Send send) {
    Outcome o;
    watchLoadedModule();
    resetCairoCount();
    {
        AllocationFaults faults(allocationFault(), drawingLimit());
        o.report = send();
        o.allocations = faults.finish();
    }
    o.cairo = cairoLive();
    return o;
}

}  // namespace sweep
