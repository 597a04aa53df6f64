// Answers PF_Cmd_USER_CHANGED_PARAM: Swap Colors, the show/hide reactions and Create Nulls.
#pragma once

#include "pf_effect.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

Status UserChangedParam(SuiteCache& suites, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                        PF_LayerDef* output, const PF_UserChangedParamExtra* extra);

}  // namespace spanlet
