// The rules by which Mode, Uniform Curvature, Gradient Type and Symmetrical steer other controls.
#include "host/param_rules.h"

#include <algorithm>
#include <utility>

#include "geometry/curve_record.h"
#include "host/param_index.h"

namespace spanlet {

std::vector<UiStep> uiUpdatePlan(A_long mode, bool uniformCurvatureOn) {
    std::vector<UiStep> plan;
    const auto obtain = [&](PF_ParamIndex index) {
        plan.push_back({UiStepKind::ObtainStream, index, false});
    };
    const auto setHidden = [&](PF_ParamIndex index, bool hide) {
        plan.push_back({UiStepKind::SetHidden, index, hide});
    };
    const auto toggle = [&](PF_ParamIndex index, bool hide) {
        obtain(index);
        setHidden(index, hide);
    };

    // No drawing step reads these four; they stay registered only so projects keep their values.
    constexpr PF_ParamIndex kRectangle[] = {kParamLeft, kParamTop, kParamRight, kParamBottom};
    for (PF_ParamIndex index : kRectangle) obtain(index);
    for (PF_ParamIndex index : kRectangle) setHidden(index, true);

    if (mode < kModeArc) {
        // With Uniform Curvature on, Curvature End keeps whatever visibility it had: only the
        // checkbox's own reaction hides it.
        if (!uniformCurvatureOn) toggle(kParamCurvatureEnd, false);
        toggle(kParamUniformCurvature, false);
        toggle(kParamHandlesGroup, false);
    } else {
        toggle(kParamUniformCurvature, true);
        toggle(kParamCurvatureEnd, true);
        toggle(kParamHandlesGroup, true);
    }
    toggle(kParamAdditionalLines, mode == kModePipe);
    return plan;
}

void applyCurvatureRange(PF_ParamDef& curvature, A_long mode) {
    PF_FloatSliderDef& slider = curvature.u.fs_d;
    slider.slider_min = 0;
    slider.slider_max = 100;
    if (mode < kModeArc) {
        slider.valid_min = -1000;
        slider.valid_max = 1000;
    } else {
        // Arc and Pipe read Curvature as a corner-radius factor limited to 0..1, so the control
        // offers only what changes the drawing.
        slider.valid_min = 0;
        slider.valid_max = 100;
        slider.value = std::clamp(slider.value, 0.0, 100.0);
    }
    curvature.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
}

Status reactionFor(PF_ParamIndex changed, PF_ParamDef* const params[], std::optional<VisibilityReaction>& out) {
    out.reset();
    if (changed != kParamUniformCurvature && changed != kParamGradientType && changed != kParamSymmetrical) {
        return kOk;
    }
    PF_ParamDef* def = nullptr;
    SPANLET_TRY(requireParam(params, changed, def));
    if (changed == kParamUniformCurvature) {
        out = VisibilityReaction{kParamCurvatureEnd, def->u.bd.value == 1};
    } else if (changed == kParamGradientType) {
        // Smoothness shapes only the radial gradient.
        out = VisibilityReaction{kParamSmoothness, def->u.pd.value == kGradientLinear};
    } else {
        out = VisibilityReaction{kParamInheritSymmetry, def->u.bd.value == 0};
    }
    return kOk;
}

Status requireParam(PF_ParamDef* const params[], PF_ParamIndex index, PF_ParamDef*& out) {
    if (!params || index < 0 || index >= kParamCount || !params[index]) {
        return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
    }
    out = params[index];
    return kOk;
}

void swapColors(PF_ParamDef& startColor, PF_ParamDef& endColor) {
    std::swap(startColor.u.cd.value, endColor.u.cd.value);
    // Both are marked even when equal, so the host always takes the pair over together.
    startColor.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
    endColor.uu.change_flags = PF_ChangeFlag_CHANGED_VALUE;
}

}  // namespace spanlet
