// The parameter-change command: effect handle, Swap Colors, the show/hide reactions, Create Nulls.
#include "host/user_changed_param.h"

#include "aegp_suites.h"
#include "geometry/param_index.h"
#include "host/aegp_guards.h"
#include "host/create_nulls.h"
#include "host/errors.h"
#include "host/param_rules.h"
#include "host/param_visibility.h"
#include "host/plugin_id.h"

namespace spanlet {
namespace {

void handleChange(SuiteCache& suites, const PF_InData& in_data, PF_ParamDef* params[],
                  PF_ParamIndex changed, FirstError& err) {
    // Every definition the change reads is checked before anything happens, so bad input never
    // leaves a half-done change behind.
    if (changed == kParamSwapColors) {
        requireParam(params, kParamGradientStartColor);
        requireParam(params, kParamGradientEndColor);
    }
    if (changed == kParamCreateNulls) {
        requireParam(params, kParamStart);
        requireParam(params, kParamEnd);
    }
    const auto reaction = reactionFor(changed, params);

    const auto* pfInterface =
        suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    // Acquired before the handle exists, so a suite refused later cannot strand it.
    const auto* effects = suites.get<AEGP_EffectSuite2>(kAEGPEffectSuite, kAEGPEffectSuiteVersion2);

    EffectGuard effect(err);
    // Declared after the effect handle, so it is disposed first, as the host expects.
    StreamGuard reactionStream(err);

    AEGP_EffectRefH handle = nullptr;
    const PF_Err result = pfInterface->AEGP_GetNewEffectForEffect(my_id, in_data.effect_ref, &handle);
    err.keep(result);
    if (result == PF_Err_NONE) effect.adopt(handle, effects->AEGP_DisposeEffect);

    // The swap touches only params[], so it does not need the effect handle.
    if (changed == kParamSwapColors) {
        swapColors(*params[kParamGradientStartColor], *params[kParamGradientEndColor]);
    }

    if (reaction && err.ok()) {
        VisibilityHost host{suites, effect.get(), err};
        obtainParamStream(host, reaction->target, reactionStream);
        setStreamHidden(host, reactionStream, reaction->hide);
    }

    if (changed == kParamCreateNulls) createNulls(suites, in_data, params, effect.get(), err);
}

}  // namespace

PF_Err UserChangedParam(SuiteCache& suites, PF_InData* in_data, PF_OutData* /*out_data*/,
                        PF_ParamDef* params[], PF_LayerDef* /*output*/,
                        const PF_UserChangedParamExtra* extra) {
    if (!in_data || !extra) return PF_Err_BAD_CALLBACK_PARAM;
    FirstError err;
    // The guards die inside handleChange, so their disposal results are in err before it is read.
    handleChange(suites, *in_data, params, extra->param_index, err);
    return err.get();
}

}  // namespace spanlet
