// The AEGP PF Interface suite (the effect's layer and a handle on the effect) and the Effect suite.
#include "host/aegp_model.h"

namespace hostsim {

namespace {

// The layer that carries the effect instance the module runs as; null in a host without one.
Layer* effectLayerOf(HostState& host, const char* call) {
    Layer* layer = findEffectLayer(host.project);
    if (!layer) noteProblem(host, std::string(call) + ": the host has no project with the effect open");
    return layer;
}

PF_Err getEffectLayer(PF_ProgPtr effect_ref, AEGP_LayerH* layer) {
    constexpr const char* kCall = "AEGP_GetEffectLayer";
    PF_Err result;
    HostState* host = beginCallClearing(kCall, &result, layer);
    if (!host) return result;
    if (!checkEffectRef(*host, effect_ref, kCall) || !checkOut(*host, layer, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    Layer* carrier = effectLayerOf(*host, kCall);
    if (!carrier) return PF_Err_BAD_CALLBACK_PARAM;
    *layer = layerHandle(carrier->id);
    return PF_Err_NONE;
}

PF_Err getNewEffectForEffect(AEGP_PluginID plugin_id, PF_ProgPtr effect_ref, AEGP_EffectRefH* effect) {
    constexpr const char* kCall = "AEGP_GetNewEffectForEffect";
    PF_Err result;
    HostState* host = beginCallClearing(kCall, &result, effect);
    if (!host) return result;
    if (!checkPluginId(*host, plugin_id, kCall) || !checkEffectRef(*host, effect_ref, kCall) ||
        !checkOut(*host, effect, kCall))
        return PF_Err_BAD_CALLBACK_PARAM;
    Layer* carrier = effectLayerOf(*host, kCall);
    if (!carrier) return PF_Err_BAD_CALLBACK_PARAM;
    *effect = newEffectRef(*host, EffectRefRecord{carrier->id});
    return PF_Err_NONE;
}

// A disposal the plan fails still takes the reference back: the module has done its part, and
// a fault sweep must not see a leak the host made up.
PF_Err disposeEffect(AEGP_EffectRefH effect) {
    constexpr const char* kCall = "AEGP_DisposeEffect";
    PF_Err fault;
    HostState* host = enterCall(kCall, &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (!knownEffect(*host, effect, kCall)) return fault ? fault : PF_Err_BAD_CALLBACK_PARAM;
    host->effectRefs.erase(reinterpret_cast<std::uintptr_t>(effect));
    return fault;
}

const AEGP_PFInterfaceSuite1 kPFInterfaceSuite = {noThrow<getEffectLayer>, noThrow<getNewEffectForEffect>};
const AEGP_EffectSuite2 kEffectSuite = {noThrow<disposeEffect>};

}  // namespace

const void* pfInterfaceSuiteTable() { return &kPFInterfaceSuite; }
const void* effectSuiteTable() { return &kEffectSuite; }

}  // namespace hostsim
