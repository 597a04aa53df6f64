// The in-process host's suites: drawing's colour, handle and compositing suites, registration, and
// the interface update's effect and stream suites, whose visibility changes go nowhere.
#include "embed/in_process_suites.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "aegp_suites.h"
#include "embed/behind_composite.h"
#include "embed/frame_params.h"
#include "embed/handle_blocks.h"
#include "embed/param_registration.h"
#include "embed/world_fill.h"

namespace hostsim {

namespace {

// Any non-zero SPErr refuses; the module only tests for kSPNoError.
constexpr SPErr kSuiteRefused = 1;
// The id registration hands out; nothing here looks it up again.
constexpr AEGP_PluginID kPluginId = 0x5350;

// Undoes the cast in inDataFor, so it holds only for an effect_ref that came from there. Null
// stays null, and callers test for it.
InProcessCall* callOf(PF_ProgPtr effect_ref) { return reinterpret_cast<InProcessCall*>(effect_ref); }

// Keeps the first reason of a command, since later refusals are often its consequence. It accepts
// a null effect_ref, so callbacks can use it to report that very case, and returns the code for
// them to pass on.
PF_Err refuse(PF_ProgPtr effect_ref, const char* why) {
    InProcessCall* call = callOf(effect_ref);
    if (call && call->problem.empty()) call->problem = why;
    return PF_Err_BAD_CALLBACK_PARAM;
}

// The parameter's type is tested before its union is read; otherwise another kind's bytes would be
// taken for a colour.
PF_Err colorOf(PF_ProgPtr effect_ref, const PF_ParamDef* color_param, PF_PixelFloat* float_color) {
    if (!effect_ref || !color_param || !float_color || color_param->param_type != PF_Param_COLOR)
        return refuse(effect_ref, "PF_GetFloatingPointColorFromColorDef: bad effect_ref, parameter or result pointer");
    *float_color = floatColor(color_param->u.cd.value);
    return PF_Err_NONE;
}

// Nothing is tracked: each command of this host disposes of what it made.
PF_Handle newHandle(A_u_longlong size) { return newHandleBlock(size); }
// Locking takes no count: the block does not move, so the pointer holds until disposeHandle, and
// unlocking has nothing to do.
void* lockHandle(PF_Handle handle) { return handle ? handleBlock(handle) : nullptr; }
void unlockHandle(PF_Handle) {}
void disposeHandle(PF_Handle handle) {
    // Finding the block means reading through the handle, so a null one has to be stopped here.
    if (handle) freeHandleBlock(handle);
}

// Quality, mode flags and field are ignored. The source is read in the order stored in the call,
// because it may be the caller's own frame, laid out differently from the destination.
PF_Err transferRect(PF_ProgPtr effect_ref, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect* src_rect,
                    const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                    const PF_MaskWorld* mask_world0, A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world) {
    InProcessCall* call = callOf(effect_ref);
    if (!call) return PF_Err_BAD_CALLBACK_PARAM;
    std::string problem;
    // The reason goes to a local string first, so that a second failure in the same command does
    // not replace the one already noted.
    const PF_Err err = transferBehind(src_rect, src_world, call->inputOrder, comp_mode, mask_world0, dest_x, dest_y,
                                      dst_world, &problem);
    if (err && call->problem.empty()) call->problem = problem;
    return err;
}

PF_Err registerWithAEGP(AEGP_GlobalRefcon, const A_char* plugin_name, AEGP_PluginID* plugin_id) {
    if (!plugin_name || !plugin_id) return PF_Err_BAD_CALLBACK_PARAM;
    *plugin_id = kPluginId;
    return PF_Err_NONE;
}
// Undo groups come only with the buttons, which this host never sends.
PF_Err startUndoGroup(const A_char*) { return PF_Err_NONE; }
PF_Err endUndoGroup() { return PF_Err_NONE; }

// Effect and stream references stand for nothing: one non-null mark for all of them.
char gReferenceMark = 0;

// There is no layer to hand out in this host, so the request fails and the result pointer is left
// untouched.
PF_Err noLayer(PF_ProgPtr, AEGP_LayerH*) { return PF_Err_BAD_CALLBACK_PARAM; }
// The mark's address only has to be non-null, as the stream calls test for nothing else. A null
// effect_ref gives both a null reference and an error.
PF_Err effectForEffect(AEGP_PluginID, PF_ProgPtr effect_ref, AEGP_EffectRefH* effect) {
    if (!effect) return PF_Err_BAD_CALLBACK_PARAM;
    *effect = effect_ref ? reinterpret_cast<AEGP_EffectRefH>(&gReferenceMark) : nullptr;
    return effect_ref ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}
PF_Err disposeEffect(AEGP_EffectRefH) { return PF_Err_NONE; }
// Each parameter index gets the same mark, so a stream does not tell which control it belongs to;
// setStreamFlag does not need to know.
PF_Err effectStream(AEGP_PluginID, AEGP_EffectRefH effect, PF_ParamIndex, AEGP_StreamRefH* stream) {
    if (!stream || !effect) return PF_Err_BAD_CALLBACK_PARAM;
    *stream = reinterpret_cast<AEGP_StreamRefH>(&gReferenceMark);
    return PF_Err_NONE;
}
PF_Err streamName(AEGP_StreamRefH, A_Boolean, A_char* name) {
    // Only the terminator is written, giving an empty name with a success code.
    if (name) name[0] = '\0';
    return PF_Err_NONE;
}
PF_Err disposeStream(AEGP_StreamRefH) { return PF_Err_NONE; }
// Reports success for any non-null stream, so the interface update carries on although the flag
// goes nowhere.
PF_Err setStreamFlag(AEGP_StreamRefH stream, AEGP_DynStreamFlags, A_Boolean, A_Boolean) {
    return stream ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

// These tables are filled by position: the functions must stand in the order of the suite struct's
// members, and any member left off the end would be null.
const PF_ColorParamSuite1 kColorSuite = {colorOf};
const PF_HandleSuite2 kHandleSuite = {newHandle, lockHandle, unlockHandle, disposeHandle};
const PF_WorldTransformSuite1 kTransformSuite = {transferRect};
const AEGP_UtilitySuite11 kUtilitySuite = {registerWithAEGP, startUndoGroup, endUndoGroup};
const AEGP_PFInterfaceSuite1 kInterfaceSuite = {noLayer, effectForEffect};
const AEGP_EffectSuite2 kEffectSuite = {disposeEffect};
const AEGP_StreamSuite7 kStreamSuite = {effectStream, streamName, disposeStream};
const AEGP_DynamicStreamSuite2 kDynamicSuite = {setStreamFlag};

// The table pointer has no type, so name and version must be paired with the struct they stand
// for; the compiler cannot check a mismatch.
struct SuiteEntry {
    const char* name;
    A_long version;
    const void* table;
};

// Any other name or version is refused.
const SuiteEntry kSuites[] = {
    {kPFColorParamSuite, kPFColorParamSuiteVersion1, &kColorSuite},
    {kPFHandleSuite, kPFHandleSuiteVersion2, &kHandleSuite},
    {kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, &kTransformSuite},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11, &kUtilitySuite},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, &kInterfaceSuite},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion2, &kEffectSuite},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion7, &kStreamSuite},
    {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2, &kDynamicSuite},
};

// The result is cleared before the search, so a refused request leaves null and not an old
// pointer.
SPErr acquireSuite(const char* name, A_long version, const void** suite) {
    if (!suite) return kSuiteRefused;
    *suite = nullptr;
    if (!name) return kSuiteRefused;
    for (const SuiteEntry& entry : kSuites) {
        // Both must match exactly, since a suite's table layout goes with its version; a known
        // name with another version is refused.
        if (entry.version == version && std::strcmp(entry.name, name) == 0) {
            *suite = entry.table;
            return kSPNoError;
        }
    }
    return kSuiteRefused;
}

// The tables are static and no count is kept, so releasing does no more than check the name.
SPErr releaseSuite(const char* name, A_long) { return name ? kSPNoError : kSuiteRefused; }

SPBasicSuite kBasicSuite = {acquireSuite, releaseSuite};

// The world is checked before it is dereferenced; color and dst_rect go on to fillWorld as they
// came, null included.
PF_Err fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world) {
    if (!effect_ref || !worldUsable(world)) return refuse(effect_ref, "fill: bad effect_ref or world");
    fillWorld(color, dst_rect, *world);
    return PF_Err_NONE;
}

PF_Err pixelData8(PF_EffectWorld* world, PF_PixelPtr, PF_Pixel8** pixels) {
    // The pixel argument is ignored and the world's own data pointer is returned. Without a world,
    // the result is null along with the error.
    if (!pixels) return PF_Err_BAD_CALLBACK_PARAM;
    *pixels = world ? world->data : nullptr;
    return world ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
}

// Parameter set-up copies the controls' names with these. The host's sprintf is unbounded like
// the C one; the buffer's size is the caller's promise.
A_long ansiSprintf(A_char* buffer, const A_char* format, ...) {
    // A negative result is also how vsprintf reports failure, so callers have one test for both.
    if (!buffer || !format) return -1;
    va_list args;
    va_start(args, format);
    const int n = std::vsprintf(buffer, format, args);
    va_end(args);
    return n;
}
A_char* ansiStrcpy(A_char* dst, const A_char* src) { return dst && src ? std::strcpy(dst, src) : nullptr; }

// One table serves all threads and commands; the functions in it find their state through
// effect_ref or their arguments.
PF_UtilCallbacks kUtils = {fill, pixelData8, {ansiSprintf, ansiStrcpy}};

}  // namespace

SPBasicSuite* inProcessBasicSuite() { return &kBasicSuite; }
PF_UtilCallbacks* inProcessUtils() { return &kUtils; }

// Works only during the constructor's parameter set-up, the one time registering is set. At other
// times it is refused without noting a problem.
PF_Err inProcessAddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def) {
    InProcessCall* call = callOf(effect_ref);
    if (!call || !call->registering) return PF_Err_INVALID_CALLBACK;
    if (!def) return refuse(effect_ref, "add_param: null definition");
    std::string why;
    // The control goes into the vector that the constructor then checks and keeps; why receives
    // the reason if the definition is refused.
    const PF_Err err = registerControl(*def, index, *call->registering, &why);
    if (err && call->problem.empty()) call->problem = "add_param: " + why;
    return err;
}

}  // namespace hostsim
