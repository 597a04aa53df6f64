// The module's commands sent in-process: set-up once, then interface updates and renders from any
// thread, each with in_data and suites of its own.
#include "embed/in_process_module.h"

#include "embed/in_process_suites.h"
#include "embed/param_registration.h"
#include "support/error.h"

namespace hostsim {

namespace {

// The returned in_data holds call's address as effect_ref, so call must stay alive and in place
// until the command returns. Members not set here are zero.
PF_InData inDataFor(InProcessCall& call, const FrameShape& frame, A_long numParams) {
    PF_InData in{};
    in.inter.add_param = inProcessAddParam;
    in.utils = inProcessUtils();
    in.effect_ref = reinterpret_cast<PF_ProgPtr>(&call);
    in.quality = PF_Quality_HI;
    in.version = kInDataVersion;
    in.appl_id = PF_APPL_ID_AFTER_EFFECTS;
    in.num_params = numParams;
    in.field = PF_Field_FRAME;
    describeFrame(in, frame);
    in.pica_basicP = inProcessBasicSuite();
    return in;
}

// The callbacks leave their reason in call.problem; it is added in brackets when there is one.
std::string failure(const char* what, PF_Err err, const InProcessCall& call) {
    return std::string(what) + " of the module failed with error " + std::to_string(err) +
           (call.problem.empty() ? "" : " (" + call.problem + ")");
}

}  // namespace

InProcessModule::InProcessModule(PF_EntryPointFunc entry) : entry_(entry) {
    if (!entry_) throw Error("no entry point to call");
    {
        // The braces give global set-up a call of its own, so a problem noted there cannot turn up
        // in a parameter set-up message. num_params is 1, the input layer alone, as nothing is
        // registered yet.
        InProcessCall call;
        PF_InData in = inDataFor(call, FrameShape{}, 1);
        PF_OutData out{};
        if (PF_Err err = entry_(PF_Cmd_GLOBAL_SETUP, &in, &out, nullptr, nullptr, nullptr))
            throw Error(failure("global set-up", err, call));
    }
    InProcessCall call;
    std::vector<Control> registered;
    // Opens registration: without this pointer inProcessAddParam answers PF_Err_INVALID_CALLBACK.
    call.registering = &registered;
    PF_InData in = inDataFor(call, FrameShape{}, 1);
    PF_OutData out{};
    if (PF_Err err = entry_(PF_Cmd_PARAMS_SETUP, &in, &out, nullptr, nullptr, nullptr))
        throw Error(failure("parameter set-up", err, call));
    if (std::string why = assignPaths(registered); !why.empty()) throw Error("parameter set-up: " + why);
    // The input layer counts but is not registered through add_param, so three controls must be
    // reported as 4.
    if (out.num_params != A_long(registered.size()) + 1) {
        throw Error("parameter set-up reports num_params " + std::to_string(out.num_params) + " but registered " +
                    std::to_string(registered.size() + 1) + " parameters (the input layer included)");
    }
    // Kept only once the paths and the count have passed; from here on controls_ is just read.
    controls_ = std::move(registered);
}

// All state for the command lives on this stack frame, which is what lets several threads run at
// once. Registration is not opened here, and out and any noted problem are dropped with the frame,
// so the error code is all the caller learns.
PF_Err InProcessModule::run(PF_Cmd cmd, const FrameShape& frame, PF_ParamDef** params, PF_LayerDef* output,
                            PixelOrder inputOrder) const {
    InProcessCall call;
    call.inputOrder = inputOrder;
    PF_InData in = inDataFor(call, frame, A_long(controls_.size()) + 1);
    PF_OutData out{};
    return entry_(cmd, &in, &out, params, output, nullptr);
}

}  // namespace hostsim
