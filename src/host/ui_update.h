// Controls that follow the mode: the interface-update command and the three show/hide reactions.
#pragma once

#include "pf_effect.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

// Answers PF_Cmd_UPDATE_PARAMS_UI.
Status UpdateParamsUI(SuiteCache& suites, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[]);

}  // namespace spanlet
