// Inside the host: what parameter set-up leaves to be worked out once all controls are in.
#pragma once

#include <string>
#include <vector>

#include "project/controls.h"

namespace hostsim {

// Gives every control its path; returns why the group nesting is broken, or empty.
std::string assignPaths(std::vector<Control>& controls);

}  // namespace hostsim
