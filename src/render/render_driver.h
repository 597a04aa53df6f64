// The render command: record, surface and contexts, Mode branch, styling, transfer, clean-up.
#pragma once

#include "pf_effect.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

// Answers PF_Cmd_RENDER. Suites come from the command's cache; a refused one ends the render.
Status renderFrame(SuiteCache& suites, PF_InData* in_data, PF_OutData* out_data,
                   PF_ParamDef* params[], PF_LayerDef* output);

}  // namespace spanlet
