// The module's one exported symbol.
#include "host/command_dispatch.h"

// Passes the host's arguments unchanged to dispatchCommand and returns its code; C linkage keeps
// the exported name unmangled.
extern "C" __attribute__((visibility("default"))) PF_Err EntryPointFunc(
    PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
    PF_LayerDef* output, void* extra) {
    return spanlet::dispatchCommand(cmd, in_data, out_data, params, output, extra);
}
