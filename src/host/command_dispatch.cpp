// Command dispatch, About and global set-up; the wall that keeps every exception inside the module.
#include "host/command_dispatch.h"

#include <cstring>

#include "aegp_suites.h"
#include "host/params_setup.h"
#include "host/plugin_id.h"
#include "host/render_command.h"
#include "host/strings.h"
#include "host/ui_update.h"
#include "host/user_changed_param.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

// Routes each host command to its handler and turns whatever comes back, a status or an exception,
// into a single host error code. dispatchCommand first drops commands outside the handled set,
// then checks the two data blocks and calls run inside a catch-all. run checks the pointers a
// command depends on and gives the render and parameter handlers a suite cache that lives for that
// one command. Global set-up fills my_id, which stays 0 until registration writes to it.
AEGP_PluginID my_id = 0;

namespace {

// PF_VERSION packs the fields into bits: 1 << 19, 5 << 15, 4 << 11, stage 0 and build 1 add up to
// 0xAA001. The assertion pins that number, so a version change has to touch both lines.
constexpr A_u_long kVersion = PF_VERSION(1, 5, 4, PF_Stage_DEVELOP, 1);
static_assert(kVersion == 0x000AA001);
// After Effects compares both flag words with the effect's PiPL resource, so a change here needs
// the same change there.
constexpr PF_OutFlags kOutFlags = PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_USE_OUTPUT_EXTENT;
constexpr PF_OutFlags2 kOutFlags2 = PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG;

constexpr char kAboutText[] = "Spanlet v1.5.4\nDraws a curved bezier from point A to point B.\n";
// sizeof counts the terminating zero, so a text that passes fits whole.
static_assert(sizeof kAboutText <= sizeof(PF_OutData{}.return_msg));

constexpr bool hasNoFormatDirective(const char* text) {
    for (; *text; ++text) {
        if (*text == '%') return false;
    }
    return true;
}
// The text is handed over as sprintf's format, so it must stay free of '%'.
static_assert(hasNoFormatDirective(kAboutText));

Status About(PF_InData* in_data, PF_OutData* out_data) {
    // In Premiere the message is left untouched and no suite is requested.
    if (in_data->appl_id == PF_APPL_ID_PREMIERE) return kOk;
    SuiteCache suites(in_data->pica_basicP);
    const PF_ANSICallbacksSuite1* ansi = nullptr;
    SPANLET_TRY(suites.get(kPFANSISuite, kPFANSISuiteVersion1, ansi));
    ansi->sprintf(out_data->return_msg, kAboutText);
    return kOk;
}

Status GlobalSetup(PF_InData* in_data, PF_OutData* out_data) {
    // Version and flags are stored before the first step that can fail.
    out_data->my_version = kVersion;
    out_data->out_flags = kOutFlags;
    out_data->out_flags2 = kOutFlags2;
    SuiteCache suites(in_data->pica_basicP);
    const AEGP_UtilitySuite11* util = nullptr;
    SPANLET_TRY(suites.get(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11, util));
    return fromHost(util->AEGP_RegisterWithAEGP(nullptr, kEffectName, &my_id));
}

Status run(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
           PF_LayerDef* output, void* extra) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
            return About(in_data, out_data);
        case PF_Cmd_GLOBAL_SETUP:
            return GlobalSetup(in_data, out_data);
        case PF_Cmd_PARAMS_SETUP:
            return ParamsSetup(in_data, out_data);
        // The braces give the cache its own scope; without them later case labels would jump over
        // its initialization, which C++ rejects.
        case PF_Cmd_RENDER: {
            if (!params || !output) return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
            SuiteCache suites(in_data->pica_basicP);
            return Render(suites, in_data, out_data, params, output);
        }
        case PF_Cmd_USER_CHANGED_PARAM: {
            if (!params || !extra) return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
            SuiteCache suites(in_data->pica_basicP);
            // extra is untyped and its meaning depends on the command, so this cast holds only
            // under this case.
            return UserChangedParam(suites, in_data, out_data, params, output,
                                    static_cast<const PF_UserChangedParamExtra*>(extra));
        }
        case PF_Cmd_UPDATE_PARAMS_UI: {
            if (!params) return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
            SuiteCache suites(in_data->pica_basicP);
            return UpdateParamsUI(suites, in_data, out_data, params);
        }
        default:
            return kOk;
    }
}

// Must list the same commands as the switch in run: one added only there returns PF_Err_NONE
// without reaching its handler.
bool handled(PF_Cmd cmd) {
    switch (cmd) {
        case PF_Cmd_ABOUT:
        case PF_Cmd_GLOBAL_SETUP:
        case PF_Cmd_PARAMS_SETUP:
        case PF_Cmd_RENDER:
        case PF_Cmd_USER_CHANGED_PARAM:
        case PF_Cmd_UPDATE_PARAMS_UI:
            return true;
        default:
            return false;
    }
}

}  // namespace

// Being noexcept, it would end the host process if an exception got past the catch.
PF_Err dispatchCommand(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                       PF_ParamDef* params[], PF_LayerDef* output, void* extra) noexcept {
    if (!handled(cmd)) return PF_Err_NONE;
    // A host always passes both blocks; without them there is nothing safe to do.
    if (!in_data || !out_data) return hostFailure(PF_Err_BAD_CALLBACK_PARAM).code;
    try {
        return run(cmd, in_data, out_data, params, output, extra).code;
    } catch (...) {
        // Only the standard library throws inside the module (out of memory, mostly): the
        // host's code for a command that could not finish. Guards have cleaned up on the way.
        return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED).code;
    }
}

}  // namespace spanlet
