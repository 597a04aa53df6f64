// Controls that follow the mode: the interface-update command and the three show/hide reactions.
#pragma once

#include "host/suite_cache.h"
#include "pf_effect.h"

namespace spanlet {

// Answers PF_Cmd_UPDATE_PARAMS_UI.
PF_Err UpdateParamsUI(SuiteCache& suites, PF_InData* in_data, PF_OutData* out_data,
                      PF_ParamDef* params[]);

}  // namespace spanlet
