// What a command must return when one host call fails: the module's contract, call by call.
#pragma once

#include <string>

#include "pf_basic.h"

namespace sweep {

// What the module's contract says a command returns when this call fails with code.
struct Expectation {
    PF_Err result = PF_Err_NONE;
    // The call's failure must not change the picture: the run's frame equals the fault-free one.
    bool samePicture = false;
    const char* why = "";
};
// emptyFrame: a render whose output has no pixels, which needs no pixel base.
Expectation expectationFor(const std::string& callName, PF_Err code, bool emptyFrame = false);

// Releases, unlocks, disposals and the closing of an undo group: the calls that still run after a
// command has failed.
bool isCleanUp(const std::string& callName);

// The code every swept call fails with: a host error the module has no reason to make up itself.
constexpr PF_Err kInjected = PF_Err_OUT_OF_MEMORY;

}  // namespace sweep
