// The commands a host sends about the effect's controls, made from the open project, and what the
// host takes back from them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "project/project.h"

namespace hostsim {

// The effect's values as the host hands them to a command: the stored ones, except that a point
// whose expression is thisComp.layer("NAME").toComp([0,0,0]) takes the position of the topmost
// layer the host shows under that name. Any other expression, or one naming no layer, leaves the
// stored value and adds a note to *notes (when given) saying why.
// Keyed controls take their value at frame (none: the composition's first frame), sliders kept
// within their valid range as the host keeps them; a layer an expression names is where its
// Position keys put it at that frame.
EffectInstance evaluatedEffect(const Project& project, const std::vector<Control>& controls,
                               std::vector<std::string>* notes = nullptr, std::optional<int> frame = std::nullopt);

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
