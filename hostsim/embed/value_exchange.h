// The values a host sends with a command about the effect's controls, and what it takes back
// from the module's answer.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "pf_effect.h"
#include "project/project.h"

namespace hostsim {

// params[] from the project's effect as evaluated at frame (the effect layer's size, no pixels in
// the input layer), handed to send, which runs the command. What the module then marks
// PF_ChangeFlag_CHANGED_VALUE is taken into the project's effect, float ranges with the value; a
// value that does not fit is not taken and is said in problems. A value handed back for a keyed
// control becomes a key at frame, as a host records a change to an animated value. send may change
// the project (a command that adds layers); the effect is looked up again after it. Throws Error
// when the project has no effect.
void exchangeValues(Project& project, const std::vector<Control>& controls, int frame,
                    const std::function<void(PF_ParamDef**)>& send, std::vector<std::string>& problems);

}  // namespace hostsim
