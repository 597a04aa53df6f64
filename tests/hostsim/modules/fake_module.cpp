// A small effect for host tests: nine controls, a render that reports what it was handed, and
// commands that misbehave on purpose so the host's leak and misuse reports can be checked.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "aegp_suites.h"
#include "fake_commands.h"

namespace {

// AEGP_RegisterWithAEGP fills this in during PF_Cmd_GLOBAL_SETUP, and the later AEGP calls hand it
// back, so global set-up has to come before the commands that use streams or effect references.
AEGP_PluginID gId = 0;

// The memset comes first so that whatever a caller leaves unset is 0, such as the default of Fill.
// strncpy copies at most one byte less than the field holds, so the last zero byte ends even a
// name that was cut.
PF_ParamDef cleared(PF_ParamType type, const char* name, A_long id) {
    PF_ParamDef d;
    std::memset(&d, 0, sizeof d);
    d.param_type = type;
    std::strncpy(d.name, name, sizeof d.name - 1);
    d.uu.id = id;
    return d;
}

PF_Err paramsSetup(PF_InData* in, PF_OutData* out) {
    // The input layer is index 0 of params[], so defs[i] turns up as params[i + 1]: Where is 1,
    // Box/Size 3, Shape 4, Tint 7. render, misuseAegp and setSizeStream use these indexes, so a
    // control inserted here shifts them. The ids 10 to 18 are separate numbers.
    PF_ParamDef defs[9];
    defs[0] = cleared(PF_Param_POINT, "Where", 10);
    // Point coordinates are 16.16 fixed point: 50 << 16 is 3276800 and means 50.0.
    defs[0].u.td.x_dephault = defs[0].u.td.x_value = 50 << 16;
    defs[0].u.td.y_dephault = defs[0].u.td.y_value = 25 << 16;
    defs[1] = cleared(PF_Param_GROUP_START, "Box", 11);
    defs[2] = cleared(PF_Param_FLOAT_SLIDER, "Size", 12);
    defs[2].u.fs_d.valid_min = defs[2].u.fs_d.slider_min = 0;
    defs[2].u.fs_d.valid_max = defs[2].u.fs_d.slider_max = 100;
    defs[2].u.fs_d.dephault = 20;
    defs[2].u.fs_d.value = 20;
    defs[2].u.fs_d.display_flags = PF_ValueDisplayFlag_PERCENT;
    defs[3] = cleared(PF_Param_POPUP, "Shape", 13);
    // Choices are split at the bar and count from 1, so the default 2 is Round. Square, 1, is the
    // choice that render refuses.
    defs[3].u.pd.namesptr = "Square|Round";
    defs[3].u.pd.num_choices = 2;
    defs[3].u.pd.dephault = defs[3].u.pd.value = 2;
    defs[4] = cleared(PF_Param_GROUP_END, "", 14);
    defs[5] = cleared(PF_Param_CHECKBOX, "", 15);
    defs[5].u.bd.nameptr = "Fill";
    defs[6] = cleared(PF_Param_COLOR, "Tint", 16);
    defs[6].u.cd.dephault = defs[6].u.cd.value = PF_Pixel{255, 10, 20, 30};
    defs[7] = cleared(PF_Param_BUTTON, "", 17);
    defs[7].u.button_d.namesptr = "Press";
    defs[8] = cleared(PF_Param_FLOAT_SLIDER, "Size", 18);  // same name, outside the group
    // Just the valid range is set; the slider range, the default and the value stay 0 from
    // cleared. Id 18 tells this Size from the one in Box, which has id 12.
    defs[8].u.fs_d.valid_min = -5;
    defs[8].u.fs_d.valid_max = 5;
    for (PF_ParamDef& d : defs) {
        // Index -1 appends, which keeps the array order. The first refusal ends set-up with the
        // host's error, before num_params is written.
        if (PF_Err err = in->inter.add_param(in->effect_ref, -1, &d)) return err;
    }
    // Nine definitions and the input layer at index 0.
    out->num_params = 10;
    return PF_Err_NONE;
}

// Pixel (0,0) carries Where's x_value, (1,0) its y_value, (2,0) downsample_x num and den, every
// other pixel the Tint colour; "Shape" Square makes the render fail with 512. A Tint with red 201
// also writes one byte into the input layer's last pixel (red 202: its first padding byte), which
// the host must notice.
PF_Err render(PF_InData* in, PF_ParamDef* params[], PF_LayerDef* output) {
    // This check comes before any write, so a refused render leaves both layers as they were.
    if (params[4]->u.pd.value == 1) return PF_Err_INTERNAL_STRUCT_DAMAGED;
    PF_LayerDef& layer = params[0]->u.ld;
    const A_u_char red = params[7]->u.cd.value.red;
    if ((red == 201 || red == 202) && layer.width > 0 && layer.height > 0) {
        auto* last = reinterpret_cast<A_u_char*>(layer.data) + (layer.height - 1) * layer.rowbytes;
        // A pixel is four bytes: alpha, red, green, blue. With a width of 10, red 201 picks byte 9
        // * 4 + 2 = 38, the last pixel's green, and red 202 picks byte 40, just past the pixels,
        // which presumes rowbytes is above width * 4. Flipping a bit with ^= 1 changes the byte
        // whatever it held.
        last[red == 201 ? (layer.width - 1) * 4 + 2 : layer.width * 4] ^= 1;
    }
    PF_Pixel8* base = nullptr;
    in->utils->get_pixel_data8(output, nullptr, &base);
    for (A_long y = 0; y < output->height; ++y) {
        // Rows lie rowbytes apart, which can be more than width * 4, so the step is taken in bytes
        // before casting back to pixels.
        auto* row = reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(base) + y * output->rowbytes);
        for (A_long x = 0; x < output->width; ++x) row[x] = params[7]->u.cd.value;
    }
    // Runs after the fill, which would otherwise paint over these numbers. A position beyond the
    // width is skipped, so an output two pixels wide carries Where alone. memcpy keeps the
    // machine's byte order, so a reader should copy the four bytes back into an integer and not go
    // by colour channels.
    auto put = [&](int x, std::uint32_t v) {
        if (x < output->width) std::memcpy(&base[x], &v, 4);
    };
    put(0, std::uint32_t(params[1]->u.td.x_value));
    put(1, std::uint32_t(params[1]->u.td.y_value));
    // The numerator goes in the upper 16 bits and the denominator in the lower: 1/2 becomes
    // 0x00010002.
    put(2, (std::uint32_t(in->downsample_x.num) << 16) | std::uint32_t(in->downsample_x.den));
    return PF_Err_NONE;
}

// On success the suite is still held when this returns; kFakeKeepSuite relies on that. Null means
// the host refused it.
const PF_ANSICallbacksSuite1* acquireAnsi(PF_InData* in) {
    const void* suite = nullptr;
    if (in->pica_basicP->AcquireSuite(kPFANSISuite, kPFANSISuiteVersion1, &suite)) return nullptr;
    return static_cast<const PF_ANSICallbacksSuite1*>(suite);
}

// Acquire, use and give back, keeping the first error: the shape every real command has.
PF_Err wellBehaved(PF_InData* in, PF_OutData* out) {
    PF_Err err = PF_Err_NONE;
    const void* suite = nullptr;
    err = in->pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &suite);
    if (err) return PF_Err_BAD_CALLBACK_PARAM;
    const auto* handles = static_cast<const PF_HandleSuite2*>(suite);
    PF_Handle h = handles->host_new_handle(16);
    if (!h) err = PF_Err_OUT_OF_MEMORY;
    void* p = h ? handles->host_lock_handle(h) : nullptr;
    if (h && !p && !err) err = PF_Err_OUT_OF_MEMORY;
    // Reached with err clear only if the handle was both made and locked, so "done" in return_msg
    // shows that those steps worked. strcpy returns its destination, hence null counts as a
    // failure.
    if (!err && !in->utils->ansi.strcpy(out->return_msg, "done")) err = PF_Err_INTERNAL_STRUCT_DAMAGED;
    // Unlock, dispose, then release: both handle calls go through the suite, so it is released
    // last. h is tested apart from p so that a handle whose lock failed is still disposed of.
    if (p) handles->host_unlock_handle(h);
    if (h) handles->host_dispose_handle(h);
    PF_Err release = in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
    return err ? err : release;
}

// The cast is unchecked, so Suite must be the struct that belongs to this name and version. Each
// call needs a ReleaseSuite with the same pair, which the callers make at their end.
template <class Suite>
const Suite* acquire(PF_InData* in, const char* name, A_long version) {
    const void* suite = nullptr;
    in->pica_basicP->AcquireSuite(name, version, &suite);
    return static_cast<const Suite*>(suite);
}

// All four suites are acquired for whichever command comes and released after the switch, so
// anything left over comes from the case itself. Cases must therefore break, not return.
PF_Err misuseAegp(PF_Cmd cmd, PF_InData* in) {
    const auto* pf = acquire<AEGP_PFInterfaceSuite1>(in, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    const auto* effects = acquire<AEGP_EffectSuite2>(in, kAEGPEffectSuite, kAEGPEffectSuiteVersion2);
    const auto* streams = acquire<AEGP_StreamSuite7>(in, kAEGPStreamSuite, kAEGPStreamSuiteVersion7);
    const auto* utility = acquire<AEGP_UtilitySuite11>(in, kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11);
    PF_Err err = PF_Err_NONE;
    AEGP_EffectRefH effect = nullptr;
    AEGP_StreamRefH stream = nullptr;
    char name[AEGP_MAX_STREAM_NAME_SIZE];
    switch (cmd) {
        case kFakeKeepStream:
            pf->AEGP_GetNewEffectForEffect(gId, in->effect_ref, &effect);
            streams->AEGP_GetNewEffectStreamByIndex(gId, effect, 1, &stream);
            // The effect reference was needed to look up the stream and is given back here, which
            // leaves the stream as the one thing still held.
            effects->AEGP_DisposeEffect(effect);
            break;
        case kFakeKeepEffect:
            pf->AEGP_GetNewEffectForEffect(gId, in->effect_ref, &effect);
            break;
        case kFakeStaleStream:
            pf->AEGP_GetNewEffectForEffect(gId, in->effect_ref, &effect);
            streams->AEGP_GetNewEffectStreamByIndex(gId, effect, 1, &stream);
            streams->AEGP_DisposeStream(stream);
            // The variable still holds the reference that was just disposed of. The host's answer
            // to the name call becomes the command's result.
            err = streams->AEGP_GetStreamName(stream, true, name);
            effects->AEGP_DisposeEffect(effect);
            break;
        case kFakeWrongPluginId:
            err = pf->AEGP_GetNewEffectForEffect(gId + 1, in->effect_ref, &effect);
            break;
        case kFakeOpenUndoGroup:
            err = utility->AEGP_StartUndoGroup("Left Open");
            break;
        default:
            break;
    }
    in->pica_basicP->ReleaseSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11);
    in->pica_basicP->ReleaseSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion7);
    in->pica_basicP->ReleaseSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion2);
    in->pica_basicP->ReleaseSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    return err;
}

PF_Err setSizeStream(PF_InData* in) {
    const auto* pf = acquire<AEGP_PFInterfaceSuite1>(in, kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    const auto* effects = acquire<AEGP_EffectSuite2>(in, kAEGPEffectSuite, kAEGPEffectSuiteVersion2);
    const auto* streams = acquire<AEGP_StreamSuite9>(in, kAEGPStreamSuite, kAEGPStreamSuiteVersion9);
    AEGP_EffectRefH effect = nullptr;
    AEGP_StreamRefH stream = nullptr;
    PF_Err err = pf->AEGP_GetNewEffectForEffect(gId, in->effect_ref, &effect);
    if (!err) err = streams->AEGP_GetNewEffectStreamByIndex(gId, effect, 3, &stream);
    if (!err) {
        AEGP_StreamValue2 value;
        // Clears the whole struct, so that streamH and one_d, the member for a one-dimensional
        // stream such as Size, are the parts that carry data.
        std::memset(&value, 0, sizeof value);
        value.streamH = stream;
        value.val.one_d = 50;
        err = streams->AEGP_SetStreamValue(gId, stream, &value);
    }
    // Clean-up goes by what was obtained, not by err, so a refused setter, as on a stream with
    // keys, still gives both references back. Results of these calls are dropped to keep the first
    // error.
    if (stream) streams->AEGP_DisposeStream(stream);
    if (effect) effects->AEGP_DisposeEffect(effect);
    in->pica_basicP->ReleaseSuite(kAEGPStreamSuite, kAEGPStreamSuiteVersion9);
    in->pica_basicP->ReleaseSuite(kAEGPEffectSuite, kAEGPEffectSuiteVersion2);
    in->pica_basicP->ReleaseSuite(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
    return err;
}

// Gets each command the entry point does not handle itself. Unknown numbers end in the default
// case without an error, so other host commands pass quietly.
PF_Err misbehave(PF_Cmd cmd, PF_InData* in, PF_OutData* out) {
    switch (cmd) {
        case kFakeSetSizeStream:
            return setSizeStream(in);
        case kFakeReportTime:
            // At frame 15 of a timeline that starts at frame 10 and runs at 30000/1001 with 100
            // frames, this writes "5005 1001 30000 100100": five steps of 1001, and 100 of them in
            // total.
            std::snprintf(out->return_msg, sizeof out->return_msg, "%d %d %u %d", int(in->current_time),
                          int(in->time_step), unsigned(in->time_scale), int(in->total_time));
            return PF_Err_NONE;
        case kFakeKeepSuite:
            return acquireAnsi(in) ? PF_Err_NONE : PF_Err_BAD_CALLBACK_PARAM;
        case kFakeKeepHandle: {
            const void* suite = nullptr;
            in->pica_basicP->AcquireSuite(kPFHandleSuite, kPFHandleSuiteVersion2, &suite);
            const auto* handles = static_cast<const PF_HandleSuite2*>(suite);
            PF_Handle h = handles->host_new_handle(8);
            handles->host_lock_handle(h);
            // The suite goes back while the handle is still locked, so the handle is what remains.
            in->pica_basicP->ReleaseSuite(kPFHandleSuite, kPFHandleSuiteVersion2);
            return PF_Err_NONE;
        }
        case kFakeWellBehaved:
            return wellBehaved(in, out);
        case kFakeReleaseUnheld:
            return in->pica_basicP->ReleaseSuite(kPFANSISuite, kPFANSISuiteVersion1);
        case kFakeAddParamLate: {
            PF_ParamDef d = cleared(PF_Param_CHECKBOX, "Late", 99);
            return in->inter.add_param(in->effect_ref, -1, &d);
        }
        case kFakeThrow:
            throw std::runtime_error("thrown inside the module");
        case kFakeAcquireUnknown: {
            const void* suite = nullptr;
            // Any refusal is turned into PF_Err_BAD_CALLBACK_PARAM, so the caller does not see the
            // suite call's own code.
            return in->pica_basicP->AcquireSuite("AEGP Layer Suite", 12, &suite) ? PF_Err_BAD_CALLBACK_PARAM
                                                                                   : PF_Err_NONE;
        }
        case kFakeKeepStream:
        case kFakeKeepEffect:
        case kFakeStaleStream:
        case kFakeWrongPluginId:
        case kFakeOpenUndoGroup:
            return misuseAegp(cmd, in);
        default:
            return PF_Err_NONE;
    }
}

}  // namespace

// C linkage and default visibility let the host find the function by its plain name. No exception
// is caught here, so the one from kFakeThrow reaches the caller.
extern "C" __attribute__((visibility("default"))) PF_Err EntryPointFunc(PF_Cmd cmd, PF_InData* in, PF_OutData* out,
                                                                         PF_ParamDef* params[], PF_LayerDef* output,
                                                                         void*) {
    switch (cmd) {
        case PF_Cmd_GLOBAL_SETUP: {
            out->my_version = 0x00010000;
            out->out_flags = PF_OutFlag_NON_PARAM_VARY;
            const void* suite = nullptr;
            if (!in->pica_basicP || in->pica_basicP->AcquireSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11, &suite))
                return PF_Err_BAD_CALLBACK_PARAM;
            PF_Err err = static_cast<const AEGP_UtilitySuite11*>(suite)->AEGP_RegisterWithAEGP(nullptr, "Fake", &gId);
            // Released before err is looked at, so a failed registration leaves no suite held
            // either.
            in->pica_basicP->ReleaseSuite(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11);
            return err;
        }
        case PF_Cmd_PARAMS_SETUP:
            return paramsSetup(in, out);
        case PF_Cmd_RENDER:
            return render(in, params, output);
        default:
            return misbehave(cmd, in, out);
    }
}
