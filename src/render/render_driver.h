// The render command: record, surface and contexts, Mode branch, styling, transfer, clean-up.
#pragma once

#include "host/suite_cache.h"
#include "pf_effect.h"

namespace spanlet {

// Answers PF_Cmd_RENDER. Suites come from the command's cache; a refused one throws HostError.
PF_Err renderFrame(SuiteCache& suites, PF_InData* in_data, PF_OutData* out_data,
                   PF_ParamDef* params[], PF_LayerDef* output);

}  // namespace spanlet
