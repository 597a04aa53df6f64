// The interface-update command: hides the rectangle sliders, re-ranges Curvature, follows Mode.
#include "host/ui_update.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <vector>

#include "aegp_suites.h"
#include "host/param_index.h"
#include "host/param_rules.h"
#include "host/param_visibility.h"
#include "host/plugin_id.h"
#include "support/host_handle.h"

namespace spanlet {
namespace {

// The streams the update may obtain, one slot each. Listed last-disposed first: members and
// array elements die in reverse order, so the streams go Left, Top, Right, Bottom, Handles,
// Uniform Curvature, Curvature End, Additional Lines (the order the update tests pin).
constexpr std::array<PF_ParamIndex, 8> kStreamSlots = {
    kParamAdditionalLines, kParamCurvatureEnd, kParamUniformCurvature, kParamHandlesGroup,
    kParamBottom,          kParamRight,        kParamTop,              kParamLeft};

// Everything the update obtains. Declared after the streams, the effect handle goes first.
struct UpdateHandles {
    explicit UpdateHandles(FirstError& err)
        : streams{StreamHandle(err), StreamHandle(err), StreamHandle(err), StreamHandle(err),
                  StreamHandle(err), StreamHandle(err), StreamHandle(err), StreamHandle(err)},
          effect(err) {}

    // The slot of a control the plan names; null for any other, which would be our own mistake.
    StreamHandle* slot(PF_ParamIndex index) {
        const auto found = std::find(kStreamSlots.begin(), kStreamSlots.end(), index);
        if (found == kStreamSlots.end()) return nullptr;
        return &streams[static_cast<std::size_t>(std::distance(kStreamSlots.begin(), found))];
    }

    std::array<StreamHandle, kStreamSlots.size()> streams;
    EffectHandle effect;
};

Status runPlan(SuiteCache& suites, const PF_InData& in_data, const std::vector<UiStep>& plan,
               UpdateHandles& handles) {
    const AEGP_PFInterfaceSuite1* pfInterface = nullptr;
    SPANLET_TRY(suites.get(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, pfInterface));
    // Acquired before the handle exists, so a suite refused later cannot strand it.
    const AEGP_EffectSuite2* effects = nullptr;
    SPANLET_TRY(suites.get(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, effects));
    SPANLET_TRY(obtain(handles.effect, effects->AEGP_DisposeEffect, [&](AEGP_EffectRefH* out) {
        return pfInterface->AEGP_GetNewEffectForEffect(my_id, in_data.effect_ref, out);
    }));

    const VisibilityStep host{suites, handles.effect.get()};
    for (const UiStep& step : plan) {
        StreamHandle* stream = handles.slot(step.index);
        if (!stream) return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED);
        if (step.kind == UiStepKind::ObtainStream) {
            SPANLET_TRY(obtainParamStream(host, step.index, *stream));
        } else {
            SPANLET_TRY(setStreamHidden(host, *stream, step.hide));
        }
    }
    return kOk;
}

}  // namespace

Status UpdateParamsUI(SuiteCache& suites, PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef* params[]) {
    if (!in_data) return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
    PF_ParamDef* mode = nullptr;
    PF_ParamDef* uniformCurvature = nullptr;
    PF_ParamDef* curvature = nullptr;
    SPANLET_TRY(requireParam(params, kParamMode, mode));
    SPANLET_TRY(requireParam(params, kParamUniformCurvature, uniformCurvature));
    SPANLET_TRY(requireParam(params, kParamCurvature, curvature));
    const std::vector<UiStep> plan = uiUpdatePlan(mode->u.pd.value, uniformCurvature->u.bd.value != 0);

    FirstError err;
    {
        UpdateHandles handles(err);
        err.keep(runPlan(suites, *in_data, plan, handles));
    }
    // Curvature is re-ranged whatever a host call answered: it is no host call, and the host takes
    // params[] over after any result. A refused suite alone ends the update without it (every
    // suite is first asked for before the edit's place after the rectangle sliders; the UI fault
    // sweep in tests/fault_sweep/test_project_faults.cpp pins both).
    if (!suites.refusedAny()) applyCurvatureRange(*curvature, mode->u.pd.value);
    return err.status();
}

}  // namespace spanlet
