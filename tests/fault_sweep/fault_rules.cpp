// The table of host calls whose failure is not simply the command's result, and why.
#include "fault_rules.h"

namespace sweep {
namespace {

struct Rule {
    const char* name;  // a call name, or a prefix ending in a blank
    bool refusal;      // the call hands out a suite: refusing it is 516
    bool ignored;      // the command does not consult the call's result
    bool samePicture;  // ... and the frame does not depend on it either
    const char* why;
};

// Calls not listed here pass their code on: it is the command's result.
constexpr Rule kRules[] = {
    {"AcquireSuite ", true, false, false, "a refused suite ends the command with 516"},
    {"ReleaseSuite ", false, true, true, "a release is clean-up; the host has taken the suite back"},
    {"PF_GetFloatingPointColorFromColorDef", false, true, false,
     "the colour service's codes are not consulted; the colour stays zero"},
    {"fill", false, true, true, "every pixel the fill clears is written again by the transfer"},
    {"host_new_handle", false, true, true, "a local scratch pixel stands in for the host's"},
    {"host_lock_handle", false, true, true, "a local scratch pixel stands in for the host's"},
    {"host_unlock_handle", false, true, true, "cannot fail"},
    {"host_dispose_handle", false, true, true, "cannot fail"},
    {"sprintf", false, true, false, "has no result code to pass on"},
    {"ansi.sprintf", false, true, false, "has no result code to pass on"},
    {"strcpy", false, true, false, "has no result code to pass on"},
    {"ansi.strcpy", false, true, false, "has no result code to pass on"},
};

bool matches(const Rule& rule, const std::string& callName) {
    const std::string name = rule.name;
    if (!name.empty() && name.back() == ' ') return callName.compare(0, name.size(), name) == 0;
    return callName == name;
}

}  // namespace

Expectation expectationFor(const std::string& callName, PF_Err code, bool emptyFrame) {
    // Without a pixel base the frame cannot be written; the render says so rather than
    // reporting an unwritten frame as done.
    if (callName == "get_pixel_data8" && emptyFrame) return Expectation{PF_Err_NONE, true, "nothing to write"};
    if (callName == "get_pixel_data8") {
        return Expectation{PF_Err_INTERNAL_STRUCT_DAMAGED, false, "no pixel base: nothing can be written"};
    }
    for (const Rule& rule : kRules) {
        if (!matches(rule, callName)) continue;
        if (rule.refusal) return Expectation{PF_Err_BAD_CALLBACK_PARAM, false, rule.why};
        return Expectation{PF_Err_NONE, rule.samePicture, rule.why};
    }
    return Expectation{code, false, "the first error is the command's result"};
}

bool isCleanUp(const std::string& callName) {
    return callName.rfind("ReleaseSuite ", 0) == 0 || callName == "host_unlock_handle" ||
           callName == "host_dispose_handle" || callName == "AEGP_DisposeEffect" ||
           callName == "AEGP_DisposeStream" || callName == "AEGP_EndUndoGroup";
}

}  // namespace sweep
