// The AEGP Stream suites 7 and 9 and the Dynamic Stream suites 2 and 3: the effect's parameter
// streams and its own stream group, a layer's Position, values, expressions and the hidden flag.
#include <cmath>

#include "host/aegp_model.h"
#include "support/utf_text.h"

namespace hostsim {

namespace {

// Points and positions go to the module as signed 16.16 fixed point.
constexpr double kCoordinateLimit = 32767.0;

// Stream records of a call: the state of the call's host and its stream, both checked.
struct Target {
    HostState* host = nullptr;
    StreamRecord* stream = nullptr;
};

// Wording for problem messages, so a reader can tell which stream a refused call named. A control
// that can't be found leaves just the index, as in "parameter 3", instead of failing while an
// error is being reported.
std::string describe(HostState& host, const StreamRecord& s) {
    switch (s.kind) {
        case StreamKind::EffectParam: {
            const Control* c = streamControl(host, s);
            return "parameter " + std::to_string(s.index) + (c ? " (" + c->path + ")" : "");
        }
        case StreamKind::EffectGroup: return "the effect's stream group";
        case StreamKind::LayerPosition: return "Position of layer " + std::to_string(s.layerId);
    }
    // Reached only by a kind outside the three cases, so that every path returns a string.
    return "stream";
}

// Shared body of the Suite 7 and Suite 9 entry points. The suite label goes into the log detail
// and nowhere else: both versions log under the same call name, so a fault rule by name counts
// their calls together.
PF_Err newEffectStream(const char* suite, AEGP_PluginID plugin_id, AEGP_EffectRefH effect, PF_ParamIndex index,
                       AEGP_StreamRefH* stream) {
    constexpr const char* kCall = "AEGP_GetNewEffectStreamByIndex";
    PF_Err result;
    HostState* host = beginCallClearing(kCall, &result, stream, std::string(suite) + ", index " + std::to_string(index));
    if (!host) return result;
    if (!checkPluginId(*host, plugin_id, kCall) || !checkOut(*host, stream, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    EffectRefRecord* e = knownEffect(*host, effect, kCall);
    if (!e) return PF_Err_BAD_CALLBACK_PARAM;
    // Index 0 is the input layer, which has no stream of the effect's own.
    if (index < 1 || std::size_t(index) > host->controls.size()) {
        // With 5 controls, 1 to 5 pass, while 0, -1 and 6 end here. The test against 1 runs first,
        // so the cast to size_t is not reached with a negative index.
        noteProblem(*host, std::string(kCall) + ": index " + std::to_string(index) + " is not a control (1 to " +
                               std::to_string(host->controls.size()) + ")");
        return PF_Err_INVALID_INDEX;
    }
    *stream = newStreamRef(*host, StreamRecord{StreamKind::EffectParam, e->layerId, index});
    return PF_Err_NONE;
}

// A suite table entry must have exactly this signature, with no room for a label, so each version
// gets a thin wrapper that supplies it.
PF_Err newEffectStream7(AEGP_PluginID id, AEGP_EffectRefH effect, PF_ParamIndex index, AEGP_StreamRefH* stream) {
    return newEffectStream("Stream Suite 7", id, effect, index, stream);
}
PF_Err newEffectStream9(AEGP_PluginID id, AEGP_EffectRefH effect, PF_ParamIndex index, AEGP_StreamRefH* stream) {
    return newEffectStream("Stream Suite 9", id, effect, index, stream);
}

// As with every disposal, a failure the plan injects still takes the stream back.
PF_Err disposeStream(AEGP_StreamRefH stream) {
    constexpr const char* kCall = "AEGP_DisposeStream";
    PF_Err fault;
    // enterCall only reports an injected fault through its second argument and lets the function
    // carry on. That is what allows the stream to be erased below before the fault is returned.
    HostState* host = enterCall(kCall, &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    // For a stream the host doesn't know, an injected code takes precedence over the ordinary
    // bad-parameter code, so a fault test sees the code it asked for.
    if (!knownStream(*host, stream, kCall)) return fault ? fault : PF_Err_BAD_CALLBACK_PARAM;
    // The map is keyed by the numeric value of the handle; the handle is not followed as a pointer
    // here.
    host->streams.erase(reinterpret_cast<std::uintptr_t>(stream));
    return fault;
}

PF_Err getStreamName(AEGP_StreamRefH stream, A_Boolean /*force_english: one language here*/, A_char* name) {
    constexpr const char* kCall = "AEGP_GetStreamName";
    PF_Err result;
    HostState* host = beginCall(kCall, &result);
    if (!host) return result;
    StreamRecord* s = knownStream(*host, stream, kCall);
    if (!s || !checkOut(*host, name, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    std::string text;
    switch (s->kind) {
        case StreamKind::EffectParam: {
            const Control* c = streamControl(*host, *s);
            // The control's own name comes first and its label stands in when that is empty. A
            // control that can't be found gives an empty name, and the call still succeeds.
            text = c ? (c->name.empty() ? c->label : c->name) : "";
            break;
        }
        case StreamKind::EffectGroup: {
            EffectInstance* e = streamEffect(*host, *s);
            text = e ? e->name : "";
            break;
        }
        case StreamKind::LayerPosition: text = "Position"; break;
    }
    // The call takes no buffer size, so the caller must provide room for AEGP_MAX_STREAM_NAME_SIZE
    // characters.
    copyToNameBuffer(text, name, AEGP_MAX_STREAM_NAME_SIZE);
    return PF_Err_NONE;
}

PF_Err newLayerStream(AEGP_PluginID plugin_id, AEGP_LayerH layer, AEGP_LayerStream which, AEGP_StreamRefH* stream) {
    constexpr const char* kCall = "AEGP_GetNewLayerStream";
    PF_Err result;
    // The requested stream number goes into the log detail, so a request that is refused further
    // down can still be identified there.
    HostState* host = beginCallClearing(kCall, &result, stream, "stream " + std::to_string(which));
    if (!host) return result;
    if (!checkPluginId(*host, plugin_id, kCall) || !checkOut(*host, stream, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    // The stream record keeps the layer's id, not this pointer. Later calls look the layer up
    // again and can tell when it has gone.
    Layer* l = knownLayer(*host, layer, kCall);
    if (!l) return PF_Err_BAD_CALLBACK_PARAM;
    if (which != AEGP_LayerStream_POSITION) {
        noteProblem(*host, std::string(kCall) + ": layer stream " + std::to_string(which) +
                               " is not offered by this host (only Position, " +
                               std::to_string(AEGP_LayerStream_POSITION) + ")");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *stream = newStreamRef(*host, StreamRecord{StreamKind::LayerPosition, l->id, 0});
    return PF_Err_NONE;
}

// True for -32767 to 32767 inclusive. NaN, the infinities and 32767.5 are all turned down, so the
// name promises less than the test does.
bool finite(double v) { return std::isfinite(v) && std::fabs(v) <= kCoordinateLimit; }

// The new value of an effect control from the stream value, or why it does not fit.
std::string controlValue(const Control& c, const EffectInstance& effect, const AEGP_StreamVal2& v, ControlValue* out) {
    *out = currentValue(c, effect);
    // out already holds the current value, and a case overwrites just the member its control type
    // uses. An empty return string means success; any other text is the reason for refusal, and
    // setStreamValue then drops out unused.
    switch (c.type) {
        case ControlType::Point:
            if (!finite(v.two_d.x) || !finite(v.two_d.y)) return "the point is not finite within +-32767";
            out->point = A_FloatPoint{v.two_d.x, v.two_d.y};
            return {};
        case ControlType::Float: {
            // The limits are asked for with the effect as well as the control, so they must be
            // fetched per call and not cached by control.
            const FloatRange r = floatRange(c, effect);
            // Written as a negated "inside" test so that NaN, which fails every comparison, is
            // refused too. With a range of 0 to 100, 100 passes and 100.5 does not.
            if (!(v.one_d >= r.validMin && v.one_d <= r.validMax)) return "the value is outside the valid range";
            out->number = v.one_d;
            return {};
        }
        case ControlType::Checkbox:
            // An exact comparison: 0.5 is refused rather than rounded, and so is NaN.
            if (v.one_d != 0 && v.one_d != 1) return "a checkbox takes 0 or 1";
            out->integer = A_long(v.one_d);
            return {};
        case ControlType::Popup:
            // Choices count from 1. With three of them, 1, 2 and 3 pass, 0 and 4 fail the range
            // and 2.5 fails the floor test. The cast below therefore gets a whole number in range.
            if (!(v.one_d >= 1 && v.one_d <= double(c.choiceList.size())) || v.one_d != std::floor(v.one_d))
                return "not a choice 1 to " + std::to_string(c.choiceList.size());
            out->integer = A_long(v.one_d);
            return {};
        case ControlType::Color: {
            // Alpha comes first because the loop's results fill PF_Pixel in this order; changing
            // one order without the other would swap channels.
            const float channels[4] = {v.color.alpha, v.color.red, v.color.green, v.color.blue};
            A_u_char bytes[4];
            for (int i = 0; i < 4; ++i) {
                if (!(channels[i] >= 0 && channels[i] <= 1)) return "colour channels run 0 to 1";
                // Rounds to the nearest byte: 0.5 gives 127.5 and is stored as 128, 1 gives 255.
                // The check above keeps the result within a byte.
                bytes[i] = A_u_char(std::lround(channels[i] * 255.0f));
            }
            out->color = PF_Pixel{bytes[0], bytes[1], bytes[2], bytes[3]};
            return {};
        }
        default:
            return "a " + std::string(typeName(c.type)) + " holds no value";
    }
}

// Checks come first, then the old value is recorded for undo, then the new one is written. Keep
// that order: a refused call must leave both the project and the undo record as they were.
PF_Err setStreamValue(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_StreamValue2* value) {
    constexpr const char* kCall = "AEGP_SetStreamValue";
    PF_Err result;
    HostState* host = beginCall(kCall, &result);
    if (!host) return result;
    if (!checkPluginId(*host, plugin_id, kCall) || !checkOut(*host, value, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    StreamRecord* s = knownStream(*host, stream, kCall);
    if (!s) return PF_Err_BAD_CALLBACK_PARAM;
    // The lambda uses s through a reference, so it is defined only after s is known not to be
    // null. It notes the problem and yields the one code used for all refusals here.
    auto refuse = [&](const std::string& why) {
        noteProblem(*host, std::string(kCall) + " on " + describe(*host, *s) + ": " + why);
        return PF_Err_BAD_CALLBACK_PARAM;
    };
    // The value record carries a stream handle of its own, which must match the argument;
    // otherwise a value read from one stream could be written to another by mistake.
    if (value->streamH != stream) return refuse("the value record names another stream");
    // The host does not let a plug-in set a stream that has keyframes through this call: it fails
    // and changes nothing. That is the host's answer, not the module's mistake, so no problem is
    // noted (tests/hostsim/test_keyframes.cpp pins it).
    constexpr PF_Err kKeyedStream = PF_Err_BAD_CALLBACK_PARAM;
    // Position is stored on the layer and belongs to no effect control, so it is handled before
    // any control is looked up.
    if (s->kind == StreamKind::LayerPosition) {
        Layer* layer = findLayer(host->project, s->layerId);
        if (!layer) return refuse("the layer is no longer in the composition");
        // Tested before the value is looked at, so a keyed stream given a bad value also fails
        // without a noted problem.
        if (!layer->positionKeys.empty()) return kKeyedStream;
        const AEGP_ThreeDVal& p = value->val.three_d;
        // z has to be finite but has no coordinate limit, because only x and y are stored below.
        if (!finite(p.x) || !finite(p.y) || !std::isfinite(p.z))
            return refuse("the position is not finite within +-32767 pixels");
        // The control part of the target is 0 for the layer's own Position; the effect branch puts
        // the control's id there.
        UndoChange change = undoChange(ChangeKind::Value, StreamTarget{layer->id, 0});
        // The old position has to be copied before the assignment below, or undo would restore the
        // new one.
        change.value.point = layer->position;
        recordChange(*host, std::move(change), "Change Position");
        layer->position = A_FloatPoint{p.x, p.y};
        return PF_Err_NONE;
    }
    const Control* c = streamControl(*host, *s);
    EffectInstance* effect = streamEffect(*host, *s);
    if (!c || !effect) return refuse("the stream holds no value");
    // As for Position, keyframes are checked before the value, so this failure is silent as well.
    if (controlKeys(*c, *effect)) return kKeyedStream;
    ControlValue next;
    // next is filled separately from the stored value, so a refusal at this point has changed
    // nothing in the effect.
    if (std::string why = controlValue(*c, *effect, value->val, &next); !why.empty()) return refuse(why);
    UndoChange change = undoChange(ChangeKind::Value, StreamTarget{s->layerId, c->id});
    // Read from the effect while it still holds the old value; the new one is stored after the
    // change has been recorded.
    change.value = currentValue(*c, *effect);
    recordChange(*host, std::move(change), "Change Value");
    effect->values[c->id] = next;
    return PF_Err_NONE;
}

// Finds where the expression is kept, records the old one for undo and stores the text. The text
// is not evaluated here, and unlike setStreamValue this call does not turn away a stream with
// keyframes.
PF_Err setExpression(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, const A_char* expression) {
    constexpr const char* kCall = "AEGP_SetExpression";
    PF_Err result;
    // The detail is built before the null check on the next lines, so a null expression has to be
    // handled here too.
    HostState* host = beginCall(kCall, &result, expression ? validUtf8(expression) : "");
    if (!host) return result;
    if (!checkPluginId(*host, plugin_id, kCall) || !checkOut(*host, expression, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    StreamRecord* s = knownStream(*host, stream, kCall);
    if (!s) return PF_Err_BAD_CALLBACK_PARAM;
    // Points at the layer's or the control's stored expression, which lets both share the undo and
    // store steps below. It stays null when there is nowhere to put one.
    std::optional<std::string>* slot = nullptr;
    StreamTarget target{s->layerId, 0};
    if (s->kind == StreamKind::LayerPosition) {
        if (Layer* layer = findLayer(host->project, s->layerId)) slot = &layer->positionExpression;
    } else if (const Control* c = streamControl(*host, *s); c && holdsValue(c->type)) {
        if (EffectInstance* effect = streamEffect(*host, *s)) slot = &effect->states[c->id].expression;
        target.control = c->id;
    }
    // Covers a layer or effect that can't be found, as well as a stream whose control holds no
    // value.
    if (!slot) {
        noteProblem(*host, std::string(kCall) + ": " + describe(*host, *s) + " takes no expression");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    UndoChange change = undoChange(ChangeKind::Expression, target);
    // Copies the whole optional, so "no expression" is remembered as such and undo can tell it
    // from a text.
    change.expression = *slot;
    recordChange(*host, std::move(change), "Change Expression");
    // The module's 8-bit text is UTF-8; an empty text removes the expression, as in the host.
    std::string text = validUtf8(expression);
    if (text.empty()) {
        slot->reset();
    } else {
        *slot = std::move(text);
    }
    return PF_Err_NONE;
}

PF_Err setDynamicStreamFlag(AEGP_StreamRefH stream, AEGP_DynStreamFlags one_flag, A_Boolean undoable, A_Boolean set) {
    constexpr const char* kCall = "AEGP_SetDynamicStreamFlag";
    PF_Err result;
    HostState* host = beginCall(kCall, &result, std::string(set ? "set" : "clear") + " flag " + std::to_string(one_flag));
    if (!host) return result;
    StreamRecord* s = knownStream(*host, stream, kCall);
    if (!s) return PF_Err_BAD_CALLBACK_PARAM;
    const Control* c = streamControl(*host, *s);
    EffectInstance* effect = streamEffect(*host, *s);
    // The hidden flag is kept in the effect's state for a control, so a stream that lacks either
    // one has nowhere to store it.
    if (!c || !effect) {
        noteProblem(*host, std::string(kCall) + ": " + describe(*host, *s) + " has no dynamic flags");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Compared for equality, not tested as a bit, so a combination such as 3 is refused even
    // though it contains 2.
    if (one_flag != AEGP_DynStreamFlag_HIDDEN) {
        noteProblem(*host, std::string(kCall) + ": flag " + std::to_string(one_flag) +
                               " is not offered by this host (only AEGP_DynStreamFlag_HIDDEN, 2)");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    ControlState& state = effect->states[c->id];
    // Without undoable the flag still changes, but no change is recorded for it. When it is set,
    // the old state must be saved before the assignment below.
    if (undoable) {
        UndoChange change = undoChange(ChangeKind::Hidden, StreamTarget{s->layerId, c->id});
        change.hidden = state.hidden;
        recordChange(*host, std::move(change), "Change Visibility");
    }
    state.hidden = set != 0;
    return PF_Err_NONE;
}

// The parent comes back as a new stream reference with its own record. The module has to dispose
// of it separately from the stream it asked about.
PF_Err newParentStreamRef(AEGP_PluginID plugin_id, AEGP_StreamRefH stream, AEGP_StreamRefH* parent) {
    constexpr const char* kCall = "AEGP_GetNewParentStreamRef";
    PF_Err result;
    HostState* host = beginCallClearing(kCall, &result, parent);
    if (!host) return result;
    if (!checkPluginId(*host, plugin_id, kCall) || !checkOut(*host, parent, kCall)) return PF_Err_BAD_CALLBACK_PARAM;
    StreamRecord* s = knownStream(*host, stream, kCall);
    if (!s) return PF_Err_BAD_CALLBACK_PARAM;
    // This host models one level: a parameter belongs to its effect's stream group.
    if (s->kind != StreamKind::EffectParam) {
        // The effect's group and a layer's Position both end here; the clearing call above has
        // already dealt with the result pointer.
        noteProblem(*host, std::string(kCall) + ": " + describe(*host, *s) + " has no parent in this host");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *parent = newStreamRef(*host, StreamRecord{StreamKind::EffectGroup, s->layerId, 0});
    return PF_Err_NONE;
}

// Entries fill the struct by position, so their order must follow the suite's declaration. Both
// stream suites share disposeStream and one stream map, so a stream obtained through one version
// can be disposed of through the other.
const AEGP_StreamSuite7 kStreamSuite7 = {noThrow<newEffectStream7>, noThrow<getStreamName>, noThrow<disposeStream>};
const AEGP_StreamSuite9 kStreamSuite9 = {noThrow<newEffectStream9>, noThrow<newLayerStream>, noThrow<setStreamValue>,
                                         noThrow<setExpression>, noThrow<disposeStream>};
const AEGP_DynamicStreamSuite2 kDynamicStreamSuite2 = {noThrow<setDynamicStreamFlag>};
const AEGP_DynamicStreamSuite3 kDynamicStreamSuite3 = {noThrow<newParentStreamRef>};

}  // namespace

// These accessors return untyped pointers so that they fit the table member of the basic suite's
// entries directly, without a lambda to convert the type.
const void* streamSuite7Table() { return &kStreamSuite7; }
const void* streamSuite9Table() { return &kStreamSuite9; }
const void* dynamicStreamSuite2Table() { return &kDynamicStreamSuite2; }
const void* dynamicStreamSuite3Table() { return &kDynamicStreamSuite3; }

}  // namespace hostsim
