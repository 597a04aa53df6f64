// What the host saw during one command: the calls in order, injected faults and what was left behind.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "pf_effect.h"

namespace hostsim {

// One failure to inject. Either the call at a position of the command's log (0-based, counting
// every recorded call), or calls by name: occurrence k fails only the k-th call of that name
// (1-based), 0 fails every one. Functions without a result code fail their natural way:
// host_new_handle and host_lock_handle return null, ansi.strcpy/strcpy copy nothing and return
// null, ansi.sprintf/sprintf write nothing and return -1. host_unlock_handle and
// host_dispose_handle cannot fail; a rule naming them is recorded but has no effect.
struct FaultRule {
    std::optional<std::size_t> callIndex;
    std::string name;
    int occurrence = 0;
    PF_Err code = PF_Err_INTERNAL_STRUCT_DAMAGED;
};
using FaultPlan = std::vector<FaultRule>;

FaultRule failCallAt(std::size_t index, PF_Err code);
FaultRule failCall(std::string name, PF_Err code, int occurrence = 0);

// One call the module made into the host. Names: "AcquireSuite <suite> <version>",
// "ReleaseSuite <suite> <version>", in_data callbacks "add_param", "fill", "get_pixel_data8",
// "ansi.sprintf", "ansi.strcpy", suite functions by their member name ("sprintf", "strcpy",
// "PF_GetFloatingPointColorFromColorDef", "host_new_handle", "host_lock_handle",
// "host_unlock_handle", "host_dispose_handle", "transfer_rect", "AEGP_RegisterWithAEGP",
// "AEGP_StartUndoGroup", "AEGP_EndUndoGroup", and every other AEGP function by its member name,
// e.g. "AEGP_GetNewEffectStreamByIndex", whichever suite version it came from). detail is
// informative only (a control's name, a handle's size); injected is the code the fault plan made
// the call fail with, else 0.
struct CallRecord {
    std::string name;
    std::string detail;
    PF_Err injected = PF_Err_NONE;
};

struct SuiteHold {
    std::string name;
    A_long version = 0;
    int count = 0;  // acquisitions not matched by a release
};

struct CommandReport {
    PF_Cmd cmd = 0;
    PF_Err result = PF_Err_NONE;
    PF_OutData out{};  // out_data as the module left it (the host hands out a zeroed one)
    double entryMs = 0;  // time spent inside the entry point
    std::vector<CallRecord> calls;
    std::vector<SuiteHold> suitesHeld;  // still acquired when the command returned
    std::size_t handlesAllocated = 0;   // made during the command and never disposed
    std::size_t handlesLocked = 0;      // of those, still locked
    int openUndoGroups = 0;             // started and not ended (the host then ends them)
    // AEGP effect references and streams obtained during the command and never disposed of
    // (the host takes them back afterwards).
    std::size_t effectsHeld = 0;
    std::size_t streamsHeld = 0;
    // Misuse the host noticed: releasing a suite not held, an unknown handle, a callback with a
    // bad argument, an exception out of the entry point, writes past a world's rows.
    std::vector<std::string> problems;
};

// True when the command left nothing behind and misused nothing.
bool isClean(const CommandReport& report);
// One line per leftover or problem, empty when clean; for test failure messages and the CLI.
std::string leftoverSummary(const CommandReport& report);
std::vector<std::string> callNames(const CommandReport& report);
// "516 (PF_Err_BAD_CALLBACK_PARAM)"
std::string describeError(PF_Err code);

}  // namespace hostsim
