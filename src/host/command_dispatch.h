// The one dispatch behind EntryPointFunc: commands to their handlers, anything thrown to a host code.
#pragma once

#include "pf_effect.h"

namespace spanlet {

PF_Err dispatchCommand(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data,
                       PF_ParamDef* params[], PF_LayerDef* output, void* extra) noexcept;

}  // namespace spanlet
