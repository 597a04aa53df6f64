// Inside the host: what the AEGP suites hand out (effect references, streams, layer and comp
// handles), how each is checked when it comes back, and the undo recording they share.
#pragma once

#include <cstdint>
#include <new>
#include <string>

#include "aegp_suites.h"
#include "host/host_state.h"

namespace hostsim {

// A host function never lets an exception into the module: running out of memory is
// PF_Err_OUT_OF_MEMORY and anything else PF_Err_INTERNAL_STRUCT_DAMAGED, as a host reports them.
// The suite tables hold noThrow<function> in place of each function.
template <auto F>
struct NoThrow;
template <class... Args, PF_Err (*F)(Args...)>
struct NoThrow<F> {
    static PF_Err call(Args... args) noexcept {
        try {
            return F(args...);
        } catch (const std::bad_alloc&) {
            return PF_Err_OUT_OF_MEMORY;
        } catch (...) {
            return PF_Err_INTERNAL_STRUCT_DAMAGED;
        }
    }
};
template <auto F>
constexpr auto noThrow = &NoThrow<F>::call;

// The AEGP suite tables, one file per host role.
const void* pfInterfaceSuiteTable();
const void* effectSuiteTable();
const void* streamSuite7Table();
const void* streamSuite9Table();
const void* dynamicStreamSuite2Table();
const void* dynamicStreamSuite3Table();
const void* layerSuite11Table();
const void* layerSuite13Table();
const void* compSuite19Table();

// Layer and composition handles stand for project objects the host owns; they stay valid while
// the layer exists, across commands, and are never disposed.
AEGP_LayerH layerHandle(int layerId);
AEGP_CompH compHandle();

// The start every AEGP call shares: the call is recorded (with detail), and then the call goes
// on with the host returned, or returns *result: PF_Err_INVALID_CALLBACK outside any command, or
// the fault the plan gives it. The Clearing form first sets the call's out-parameter to nothing,
// so a failed call leaves no stale handle for the module to use.
HostState* beginCall(const char* call, PF_Err* result, std::string detail = {});
template <typename Out>
HostState* beginCallClearing(const char* call, PF_Err* result, Out* out, std::string detail = {}) {
    HostState* host = enterCall(call, result, std::move(detail));
    if (!host) {
        *result = PF_Err_INVALID_CALLBACK;
        return nullptr;
    }
    if (out) *out = Out{};
    return *result ? nullptr : host;
}

// Each check notes a problem naming the call when the module hands back something the host
// never gave out (or already took back), and then the call fails with PF_Err_BAD_CALLBACK_PARAM.
bool checkPluginId(HostState& host, AEGP_PluginID id, const char* call);
bool checkEffectRef(HostState& host, PF_ProgPtr effect_ref, const char* call);
Layer* knownLayer(HostState& host, AEGP_LayerH layer, const char* call);
EffectRefRecord* knownEffect(HostState& host, AEGP_EffectRefH effect, const char* call);
StreamRecord* knownStream(HostState& host, AEGP_StreamRefH stream, const char* call);
bool checkOut(HostState& host, const void* out, const char* call);

// New references, unique for the host's lifetime so a stale one is always recognised.
AEGP_EffectRefH newEffectRef(HostState& host, EffectRefRecord record);
AEGP_StreamRefH newStreamRef(HostState& host, StreamRecord record);

// The effect instance and control a parameter stream belongs to; null when the layer is gone.
EffectInstance* streamEffect(HostState& host, const StreamRecord& stream);
const Control* streamControl(HostState& host, const StreamRecord& stream);

// Undo: a change made while a group is open joins it; one made outside any group becomes an
// undo step of its own, named after what it did, as a host records every edit.
void beginUndoRecording(HostState& host, const std::string& name);
void endUndoRecording(HostState& host);
void recordChange(HostState& host, UndoChange change, const char* stepName);
UndoChange undoChange(ChangeKind kind, StreamTarget target);

}  // namespace hostsim
