// The host's error code as every step inside the module returns it, and the first-error rule.
#pragma once

#include "pf_basic.h"

namespace spanlet {

// What a step gives back: the host's integer code, PF_Err_NONE when it went through. Marked
// nodiscard so that a code cannot be dropped on the way up.
struct [[nodiscard]] Status {
    PF_Err code = PF_Err_NONE;
    constexpr bool ok() const { return code == PF_Err_NONE; }
};

constexpr Status kOk{};

// Every failure the module finds or the host reports passes through here first: one place to
// put a breakpoint. Returns the code as a Status.
Status hostFailure(PF_Err code);

// The result of a host call as a Status: success as it is, anything else through hostFailure.
inline Status fromHost(PF_Err code) {
    return code == PF_Err_NONE ? kOk : hostFailure(code);
}

// Keeps the first failure of a command; later ones are dropped. The guards of a command merge
// their disposal codes into it as they die, so a failed disposal counts only after a clean run.
class FirstError {
public:
    void keep(Status s) {
        if (first_.ok()) first_ = s;
    }
    bool ok() const { return first_.ok(); }
    PF_Err code() const { return first_.code; }
    // The command's result: the first failure kept, already seen by hostFailure, or kOk.
    Status status() const { return first_; }

private:
    Status first_;
};

}  // namespace spanlet

// Passes a failed step's Status on to the caller; the one way a step ends early.
#define SPANLET_TRY(expr)                                          \
    do {                                                           \
        if (const ::spanlet::Status tried_ = (expr); !tried_.ok()) \
            return tried_;                                         \
    } while (false)
