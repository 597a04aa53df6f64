// The commands a host sends about the effect's controls, made from the open project, and what the
// host takes back from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "project/evaluated_effect.h"
#include "project/project.h"

namespace hostsim {

// PF_Cmd_UPDATE_PARAMS_UI and PF_Cmd_USER_CHANGED_PARAM for the effect in host.project(), with
// params[] from evaluatedEffect and no pixels in the input layer (there are none outside render).
// What the module marks PF_ChangeFlag_CHANGED_VALUE is taken into the project whatever the
// command returns, float ranges with the value; a value that does not fit is not taken and is
// reported among the report's problems. A value handed back for a keyed control becomes a key at
// the command's frame, as a host records a change to an animated value. Throws Error when the
// project has no effect.
CommandReport sendUpdateParamsUI(Host& host, const CommandOptions& options = {});
CommandReport sendUserChangedParam(Host& host, PF_ParamIndex index, const CommandOptions& options = {});

}  // namespace hostsim
