// Hiding and showing a control through the effect's own parameter stream.
#pragma once

#include "aegp_suites.h"
#include "host/aegp_guards.h"
#include "host/errors.h"
#include "host/suite_cache.h"

namespace spanlet {

// What a visibility step needs: the command's suites, its effect handle and its error code.
// Every step runs only while no error is kept and keeps its own result, so the first failure
// stops all later steps.
struct VisibilityHost {
    SuiteCache& suites;
    AEGP_EffectRefH effect;
    FirstError& err;
};

// Obtains the stream of params[index] into guard, which disposes it with the same suite.
void obtainParamStream(VisibilityHost& host, PF_ParamIndex index, StreamGuard& guard);

// Sets or clears the hidden flag of the stream the guard holds. Not undoable: visibility
// follows the settings, it is not an edit of the user's to step back through.
void setStreamHidden(VisibilityHost& host, const StreamGuard& guard, bool hide);

}  // namespace spanlet
