// The parameter-change command: effect handle, Swap Colors, the show/hide reactions, Create Nulls.
#include "host/user_changed_param.h"

#include <optional>

#include "aegp_suites.h"
#include "host/param_index.h"
#include "host/create_nulls.h"
#include "host/param_rules.h"
#include "host/param_visibility.h"
#include "host/plugin_id.h"
#include "support/host_handle.h"

namespace spanlet {
namespace {

// What the change obtains. The reaction's stream, declared last, is disposed of first, as the
// host expects.
struct ChangeHandles {
    explicit ChangeHandles(FirstError& err) : effect(err), reactionStream(err) {}
    EffectHandle effect;
    StreamHandle reactionStream;
};

Status changeSteps(SuiteCache& suites, const PF_InData& in_data, PF_ParamDef* params[], PF_ParamIndex changed,
                   const std::optional<VisibilityReaction>& reaction, ChangeHandles& handles) {
    const AEGP_PFInterfaceSuite1* pfInterface = nullptr;
    SPANLET_TRY(suites.get(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, pfInterface));
    // Acquired before the handle exists, so a suite refused later cannot strand it.
    const AEGP_EffectSuite2* effects = nullptr;
    SPANLET_TRY(suites.get(kAEGPEffectSuite, kAEGPEffectSuiteVersion2, effects));
    const Status obtained = obtain(handles.effect, effects->AEGP_DisposeEffect, [&](AEGP_EffectRefH* out) {
        return pfInterface->AEGP_GetNewEffectForEffect(my_id, in_data.effect_ref, out);
    });

    // The swap touches only params[], so it is made whether or not the effect handle came.
    if (changed == kParamSwapColors) swapColors(*params[kParamGradientStartColor], *params[kParamGradientEndColor]);
    SPANLET_TRY(obtained);

    if (reaction) {
        const VisibilityStep host{suites, handles.effect.get()};
        SPANLET_TRY(obtainParamStream(host, reaction->target, handles.reactionStream));
        SPANLET_TRY(setStreamHidden(host, handles.reactionStream, reaction->hide));
    }

    if (changed == kParamCreateNulls) return createNulls(suites, in_data, params, handles.effect.get());
    return kOk;
}

}  // namespace

Status UserChangedParam(SuiteCache& suites, PF_InData* in_data, PF_OutData* /*out_data*/, PF_ParamDef* params[],
                        PF_LayerDef* /*output*/, const PF_UserChangedParamExtra* extra) {
    if (!in_data || !extra) return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
    const PF_ParamIndex changed = extra->param_index;
    // Every definition the change reads is checked before anything happens, so bad input never
    // leaves a half-done change behind.
    PF_ParamDef* checked = nullptr;
    if (changed == kParamSwapColors) {
        SPANLET_TRY(requireParam(params, kParamGradientStartColor, checked));
        SPANLET_TRY(requireParam(params, kParamGradientEndColor, checked));
    }
    if (changed == kParamCreateNulls) {
        SPANLET_TRY(requireParam(params, kParamStart, checked));
        SPANLET_TRY(requireParam(params, kParamEnd, checked));
    }
    std::optional<VisibilityReaction> reaction;
    SPANLET_TRY(reactionFor(changed, params, reaction));

    FirstError err;
    {
        ChangeHandles handles(err);
        err.keep(changeSteps(suites, *in_data, params, changed, reaction, handles));
    }
    return err.status();
}

}  // namespace spanlet
