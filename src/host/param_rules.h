// How the controls follow each other: the interface-update plan, the Curvature range, the
// show/hide reactions and the colour swap. Pure rules; the host calls live with their commands.
#pragma once

#include <optional>
#include <vector>

#include "pf_effect.h"
#include "support/status.h"

namespace spanlet {

enum class UiStepKind {
    ObtainStream,   // obtain the stream of params[index]
    SetHidden,      // hide or show the stream of params[index], obtained by an earlier step
};

struct UiStep {
    UiStepKind kind;
    PF_ParamIndex index;
    bool hide;  // SetHidden only
};

// The host steps of the interface update for a Mode value and the Uniform Curvature state, in
// the order they run. The Curvature range is not among them: it changes only params[].
std::vector<UiStep> uiUpdatePlan(A_long mode, bool uniformCurvatureOn);

// Line keeps the wide valid range and leaves the value; Arc and Pipe narrow it to 0..100 and
// pull the value inside. Both mark the definition changed so the host takes it over.
void applyCurvatureRange(PF_ParamDef& curvature, A_long mode);

struct VisibilityReaction {
    PF_ParamIndex target;
    bool hide;
};

// What changing params[changed] hides or shows, if anything, into out. Reads params[changed]
// only when it is one of the three switches; a missing definition then fails as requireParam.
Status reactionFor(PF_ParamIndex changed, PF_ParamDef* const params[], std::optional<VisibilityReaction>& out);

// The definition the host passed at params[index] into out; a missing one is the host's fault
// and fails with PF_Err_BAD_CALLBACK_PARAM.
Status requireParam(PF_ParamDef* const params[], PF_ParamIndex index, PF_ParamDef*& out);

// Exchanges the two colour values, each as one four-channel value, and marks both changed.
void swapColors(PF_ParamDef& startColor, PF_ParamDef& endColor);

}  // namespace spanlet
