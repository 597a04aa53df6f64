// The render driver: surface and contexts, the frame's paths replayed, styling, transfer, clean-up.
#pragma once

#include "geometry/curve_record.h"
#include "pf_effect.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

// Draws the settled record into output, input (the effect's layer) behind it with Composite Over
// Original. The host's input has been checked (the utilities are there, the output's rows do
// not overlap). Suites come from the command's cache; a refused one ends the frame.
Status drawFrame(SuiteCache& suites, PF_InData* in_data, const myParams& p, const PF_LayerDef& input,
                 PF_LayerDef* output);

}  // namespace spanlet
