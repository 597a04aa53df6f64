// Answers PF_Cmd_RENDER: the host's input checked, the record filled and settled, then the render driver.
#pragma once

#include "pf_effect.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

Status Render(SuiteCache& suites, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
              PF_LayerDef* output);

}  // namespace spanlet
