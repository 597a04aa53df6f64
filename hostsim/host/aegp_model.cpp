// The handles of the AEGP suites: handing them out, recognising them, and recording undo steps.
#include "host/aegp_model.h"

#include "support/utf_text.h"

namespace hostsim {

namespace {

// Handles are opaque to the module; distinct bases keep a layer handle from passing for a
// stream, and a stride of 16 keeps them looking like aligned addresses in logs.
constexpr std::uintptr_t kLayerBase = 0x4C000000;
// Lies below kLayerBase, so knownLayer refuses the composition's handle without looking for a
// layer.
constexpr std::uintptr_t kCompValue = 0x43000010;
constexpr std::uintptr_t kEffectBase = 0x45000000;
constexpr std::uintptr_t kStreamBase = 0x53000000;
constexpr std::uintptr_t kStride = 16;

// Returns false so that a check can note its problem and fail in one return statement.
bool fail(HostState& host, const char* call, const std::string& why) {
    noteProblem(host, std::string(call) + ": " + why);
    return false;
}

}  // namespace

// Computed from the id with nothing stored, so a layer has the same handle each time: layer 3 is
// 0x4C000030.
AEGP_LayerH layerHandle(int layerId) {
    return reinterpret_cast<AEGP_LayerH>(kLayerBase + std::uintptr_t(layerId) * kStride);
}

AEGP_CompH compHandle() { return reinterpret_cast<AEGP_CompH>(kCompValue); }

// With no out-parameter to clear, the type has to be spelled out, since a bare nullptr gives the
// template nothing to deduce it from.
HostState* beginCall(const char* call, PF_Err* result, std::string detail) {
    return beginCallClearing<std::nullptr_t>(call, result, nullptr, std::move(detail));
}

// While host.pluginId is 0, every id is refused, 0 included.
bool checkPluginId(HostState& host, AEGP_PluginID id, const char* call) {
    if (host.pluginId != 0 && id == host.pluginId) return true;
    return fail(host, call, "plug-in id " + std::to_string(id) + " is not the one AEGP_RegisterWithAEGP handed out (" +
                                std::to_string(host.pluginId) + ")");
}

// The reference is the address of the host's own effectMarker and is only compared, never read
// through.
bool checkEffectRef(HostState& host, PF_ProgPtr effect_ref, const char* call) {
    if (effect_ref == reinterpret_cast<PF_ProgPtr>(&host.effectMarker)) return true;
    return fail(host, call, "effect_ref is not the one in_data carries");
}

Layer* knownLayer(HostState& host, AEGP_LayerH layer, const char* call) {
    const auto value = reinterpret_cast<std::uintptr_t>(layer);
    // Undoes layerHandle: 0x4C000030 is 48 past the base, which is layer 3, while 0x4C000038 is no
    // multiple of the stride. A null handle falls below the base, and the base itself would be id
    // 0. The value is never used as an address, so a garbage handle costs only a noted problem.
    if (value > kLayerBase && (value - kLayerBase) % kStride == 0) {
        if (Layer* found = findLayer(host.project, int((value - kLayerBase) / kStride))) return found;
    }
    fail(host, call, "a layer handle the host never gave out, or of a layer no longer in the composition");
    return nullptr;
}

// Disposal erases the entry, so a second disposal of the same reference ends here like one never
// given out.
EffectRefRecord* knownEffect(HostState& host, AEGP_EffectRefH effect, const char* call) {
    auto it = host.effectRefs.find(reinterpret_cast<std::uintptr_t>(effect));
    if (it != host.effectRefs.end()) return &it->second;
    fail(host, call, "an effect reference the host never gave out or already took back");
    return nullptr;
}

StreamRecord* knownStream(HostState& host, AEGP_StreamRefH stream, const char* call) {
    auto it = host.streams.find(reinterpret_cast<std::uintptr_t>(stream));
    if (it != host.streams.end()) return &it->second;
    fail(host, call, "a stream the host never gave out or already took back");
    return nullptr;
}

// beginCallClearing passes over a null out pointer without a word; this is where it gets reported.
bool checkOut(HostState& host, const void* out, const char* call) {
    return out ? true : fail(host, call, "null result pointer");
}

AEGP_EffectRefH newEffectRef(HostState& host, EffectRefRecord record) {
    // Effects and streams draw on one counter: if an effect takes serial 5 it is 0x45000050, and a
    // stream made next is 0x53000060. Values are not tied to the layer, so two references to one
    // effect differ and are given back separately.
    const std::uintptr_t value = kEffectBase + ++host.refSerial * kStride;
    host.effectRefs[value] = record;
    return reinterpret_cast<AEGP_EffectRefH>(value);
}

AEGP_StreamRefH newStreamRef(HostState& host, StreamRecord record) {
    const std::uintptr_t value = kStreamBase + ++host.refSerial * kStride;
    host.streams[value] = record;
    return reinterpret_cast<AEGP_StreamRefH>(value);
}

// Also null when the layer is there but has no effect; otherwise its first effect is the one
// meant.
EffectInstance* streamEffect(HostState& host, const StreamRecord& stream) {
    Layer* layer = findLayer(host.project, stream.layerId);
    return layer && !layer->effects.empty() ? &layer->effects.front() : nullptr;
}

const Control* streamControl(HostState& host, const StreamRecord& stream) {
    // Parameter indices start at 1 and controls at 0: with three controls, index 1 is controls[0],
    // and 0 or 4 gives null. Streams of another kind have no control.
    if (stream.kind != StreamKind::EffectParam || stream.index < 1 || std::size_t(stream.index) > host.controls.size())
        return nullptr;
    return &host.controls[std::size_t(stream.index) - 1];
}

void beginUndoRecording(HostState& host, const std::string& name) {
    // Nested groups fold into the outermost one, which names the step.
    if (!host.recording) host.recording = UndoGroup{validUtf8(name), {}, {}};
}

void endUndoRecording(HostState& host) {
    if (!host.recording) return;
    // A group in which nothing changed leaves nothing to undo.
    if (!host.recording->changes.empty()) host.project.undo.push_back(std::move(*host.recording));
    // Moving the group out leaves the optional engaged, so only this reset lets the next change
    // become a step of its own.
    host.recording.reset();
}

// Fields other than kind and target keep their defaults; set them before recordChange, which takes
// the change over.
UndoChange undoChange(ChangeKind kind, StreamTarget target) {
    UndoChange change;
    change.kind = kind;
    change.target = target;
    return change;
}

// stepName counts only outside a group: a null created on its own leaves a "New Null" step, one
// created within a group comes under the group's name.
void recordChange(HostState& host, UndoChange change, const char* stepName) {
    if (host.recording) {
        host.recording->changes.push_back(std::move(change));
    } else {
        host.project.undo.push_back(UndoGroup{stepName, {std::move(change)}, {}});
    }
}

}  // namespace hostsim
