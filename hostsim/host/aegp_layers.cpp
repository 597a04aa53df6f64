// The AEGP Layer suites 11 and 13 and the Comp suite 19: names, the parent composition, new nulls.
#include "host/aegp_model.h"
#include "support/utf_text.h"

namespace hostsim {

namespace {

// A null's own size in a new composition, as the host makes them.
constexpr int kNullSize = 100;
// Far beyond any layer name; a name without a terminator within it is the module's mistake.
constexpr std::size_t kMaxNameUnits = 4096;

// Every layer answers with the same handle, as the project holds a single composition. The layer
// is still looked up, so a handle to a removed layer fails instead of getting an answer.
PF_Err getLayerParentComp(AEGP_LayerH layer, AEGP_CompH* comp) {
    constexpr const char* kCall = "AEGP_GetLayerParentComp";
    PF_Err result;
    HostState* host = beginCallClearing(kCall, &result, comp);
    if (!host) return result;
    if (!knownLayer(*host, layer, kCall) || !checkOut(*host, comp, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    *comp = compHandle();
    return PF_Err_NONE;
}

// Goes through beginCall, not the clearing form: a refused call leaves both buffers as the module
// had them.
PF_Err getLayerName(AEGP_LayerH layer, A_char* layer_name0, A_char* source_name0) {
    constexpr const char* kCall = "AEGP_GetLayerName";
    PF_Err result;
    HostState* host = beginCall(kCall, &result);
    if (!host) return result;
    Layer* l = knownLayer(*host, layer, kCall);
    if (!l) return PF_Err_BAD_CALLBACK_PARAM;
    copyToNameBuffer(l->name, layer_name0, AEGP_MAX_LAYER_NAME_SIZE);
    copyToNameBuffer(l->sourceName, source_name0, AEGP_MAX_ITEM_NAME_SIZE);
    return PF_Err_NONE;
}

PF_Err createNullInComposition(const A_UTF16Char* name, AEGP_CompH comp, const A_Time* duration0,
                               AEGP_LayerH* new_null) {
    constexpr const char* kCall = "AEGP_CreateNullInComposition";
    PF_Err result;
    std::u16string units;
    // Read before the call is entered because the text is the detail recorded with it. A null or
    // unterminated name is only remembered here and refused below, once there is a host to note
    // the problem on.
    const bool terminated = name && readUtf16Name(name, kMaxNameUnits, &units);
    const std::string text = utf16ToUtf8(units);
    HostState* host = beginCallClearing(kCall, &result, new_null, text);
    if (!host) return result;
    auto refuse = [&](const std::string& why) {
        noteProblem(*host, std::string(kCall) + ": " + why);
        return PF_Err_BAD_CALLBACK_PARAM;
    };
    // Every check, down to the one for a free layer id, comes before the first change to the
    // project, so a refused call leaves no half-made layer or undo step.
    if (!checkOut(*host, new_null, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    if (!name) return refuse("null name");
    if (!terminated) return refuse("the name has no terminating zero within " + std::to_string(kMaxNameUnits) + " units");
    if (comp != compHandle()) return refuse("a composition handle the host never gave out");
    Composition& c = host->project.comp;
    A_Time duration = timelineDuration(c.timeline);
    if (duration0) {
        // Zero and negative times are refused along with a zero scale: 48/24 passes as two
        // seconds, 0/24 does not. Without duration0 the null lasts as long as the composition's
        // timeline.
        if (duration0->scale == 0 || duration0->value <= 0) {
            return refuse("duration " + std::to_string(duration0->value) + "/" + std::to_string(duration0->scale) +
                          " is not a positive time");
        }
        duration = *duration0;
    }
    Layer null;
    // An id of 0 means none was free; knownLayer relies on no layer having it.
    null.id = nextLayerId(host->project);
    if (null.id == 0) return refuse("no layer id is left: a layer has id 2147483647, the largest");
    null.kind = LayerKind::Null;
    null.name = text;
    // Counts the new null itself: with two nulls already in the composition its source is "Null
    // 3".
    int nulls = 1;
    for (const Layer& l : c.layers) nulls += l.kind == LayerKind::Null;
    null.sourceName = "Null " + std::to_string(nulls);
    null.width = null.height = kNullSize;
    // A new layer appears at the composition's centre, on top of the others.
    null.position = A_FloatPoint{c.width / 2.0, c.height / 2.0};
    null.duration = duration;
    // The front of the list is the top of the stack. Handles given out earlier survive the shift
    // because they carry layer ids, not positions.
    c.layers.insert(c.layers.begin(), null);
    recordChange(*host, undoChange(ChangeKind::AddLayer, StreamTarget{null.id, 0}), "New Null");
    *new_null = layerHandle(null.id);
    return PF_Err_NONE;
}

const AEGP_LayerSuite11 kLayerSuite11 = {noThrow<getLayerName>};
const AEGP_LayerSuite13 kLayerSuite13 = {noThrow<getLayerParentComp>};
const AEGP_CompSuite19 kCompSuite19 = {noThrow<createNullInComposition>};

}  // namespace

const void* layerSuite11Table() { return &kLayerSuite11; }
const void* layerSuite13Table() { return &kLayerSuite13; }
const void* compSuite19Table() { return &kCompSuite19; }

}  // namespace hostsim
