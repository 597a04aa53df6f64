// The interface-update command: hides the rectangle sliders, re-ranges Curvature, follows Mode.
#include "host/ui_update.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <stdexcept>
#include <vector>

#include "aegp_suites.h"
#include "geometry/param_index.h"
#include "host/aegp_guards.h"
#include "host/errors.h"
#include "host/param_rules.h"
#include "host/param_visibility.h"
#include "host/plugin_id.h"

namespace spanlet {
namespace {

// The streams the update may obtain, in the order they are disposed of.
constexpr std::array<PF_ParamIndex, 8> kStreamSlots = {
    kParamLeft,          kParamTop,          kParamRight,        kParamBottom,
    kParamHandlesGroup,  kParamUniformCurvature, kParamCurvatureEnd, kParamAdditionalLines};

// Everything the update obtains. Disposed explicitly, effect handle first and then the streams
// in slot order, rather than in the reverse order members would die in.
struct UpdateHandles {
    explicit UpdateHandles(FirstError& err)
        : effect(err),
          streams{StreamGuard(err), StreamGuard(err), StreamGuard(err), StreamGuard(err),
                  StreamGuard(err), StreamGuard(err), StreamGuard(err), StreamGuard(err)} {}
    ~UpdateHandles() {
        effect.reset();
        for (StreamGuard& stream : streams) stream.reset();
    }
    UpdateHandles(const UpdateHandles&) = delete;
    UpdateHandles& operator=(const UpdateHandles&) = delete;

    StreamGuard& slot(PF_ParamIndex index) {
        const auto found = std::find(kStreamSlots.begin(), kStreamSlots.end(), index);
        // The plan names only these controls; anything else is our own mistake.
        if (found == kStreamSlots.end()) throw std::logic_error("no stream slot for this control");
        return streams[static_cast<std::size_t>(std::distance(kStreamSlots.begin(), found))];
    }

    EffectGuard effect;
    std::array<StreamGuard, kStreamSlots.size()> streams;
};

void runUpdate(SuiteCache& suites, const PF_InData& in_data, PF_ParamDef* params[], FirstError& err) {
    const A_long mode = requireParam(params, kParamMode).u.pd.value;
    const bool uniformCurvatureOn = requireParam(params, kParamUniformCurvature).u.bd.value != 0;
    PF_ParamDef& curvature = requireParam(params, kParamCurvature);
    const std::vector<UiStep> plan = uiUpdatePlan(mode, uniformCurvatureOn);

    const auto* pfInterface =
        suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    // Acquired before the handle exists, so a suite refused later cannot strand it.
    const auto* effects = suites.get<AEGP_EffectSuite2>(kAEGPEffectSuite, kAEGPEffectSuiteVersion2);

    UpdateHandles handles(err);
    AEGP_EffectRefH effect = nullptr;
    const PF_Err result = pfInterface->AEGP_GetNewEffectForEffect(my_id, in_data.effect_ref, &effect);
    err.keep(result);
    if (result == PF_Err_NONE) handles.effect.adopt(effect, effects->AEGP_DisposeEffect);

    VisibilityHost host{suites, handles.effect.get(), err};
    for (const UiStep& step : plan) {
        switch (step.kind) {
            case UiStepKind::EditCurvature:
                applyCurvatureRange(curvature, mode);
                break;
            case UiStepKind::ObtainStream:
                obtainParamStream(host, step.index, handles.slot(step.index));
                break;
            case UiStepKind::SetHidden:
                setStreamHidden(host, handles.slot(step.index), step.hide);
                break;
        }
    }
}

}  // namespace

PF_Err UpdateParamsUI(SuiteCache& suites, PF_InData* in_data, PF_OutData* /*out_data*/,
                      PF_ParamDef* params[]) {
    if (!in_data) return PF_Err_BAD_CALLBACK_PARAM;
    FirstError err;
    // The handles die inside runUpdate, so their disposal results are in err before it is read.
    runUpdate(suites, *in_data, params, err);
    return err.get();
}

}  // namespace spanlet
