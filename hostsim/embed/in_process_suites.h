// Inside the in-process host: the one call's state effect_ref points at, and the suite tables.
#pragma once

#include <string>
#include <vector>

#include "pf_effect.h"
#include "pf_suites.h"
#include "project/controls.h"
#include "support/pixel_rows.h"

namespace hostsim {

// What one command's callbacks need; effect_ref is its address. The suite tables themselves hold
// nothing, so any number of commands may run at once.
struct InProcessCall {
    PixelOrder inputOrder = PixelOrder::Argb;
    std::vector<Control>* registering = nullptr;  // parameter set-up only
    std::string problem;                          // the first call the host refused, and why
};

SPBasicSuite* inProcessBasicSuite();
PF_UtilCallbacks* inProcessUtils();
PF_Err inProcessAddParam(PF_ProgPtr effect_ref, PF_ParamIndex index, PF_ParamDef* def);

}  // namespace hostsim
