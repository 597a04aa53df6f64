// Parameter set-up: registers every control of the table in its fixed order under its fixed disk id.
#pragma once

#include "pf_effect.h"
#include "support/status.h"

namespace spanlet {

// Answers PF_Cmd_PARAMS_SETUP. Needs no suite; the first add_param error ends it.
Status ParamsSetup(PF_InData* in_data, PF_OutData* out_data);

}  // namespace spanlet
