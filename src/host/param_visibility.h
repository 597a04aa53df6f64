// Hiding and showing a control through the effect's own parameter stream.
#pragma once

#include "aegp_suites.h"
#include "support/host_handle.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

// What a visibility step works with: the command's suites and its effect handle.
struct VisibilityStep {
    SuiteCache& suites;
    AEGP_EffectRefH effect;
};

// Obtains the stream of params[index] into guard, which disposes it with the same suite.
Status obtainParamStream(const VisibilityStep& step, PF_ParamIndex index, StreamHandle& guard);

// Sets or clears the hidden flag of the stream the guard holds. Not undoable: visibility
// follows the settings, it is not an edit of the user's to step back through.
Status setStreamHidden(const VisibilityStep& step, const StreamHandle& guard, bool hide);

}  // namespace spanlet
