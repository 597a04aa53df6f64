// Kdenlive's description of the spanlet frei0r filter, made from the module's controls.
#pragma once

#include <string>
#include <vector>

#include "project/controls.h"

namespace hostsim {

// An effect file for share/kdenlive/effects/: "project" as a file, then one parameter per
// control MLT can set, named by its path, each default the MLT value. Kdenlive (22.12) shows an
// MLT value v as v * factor and takes no offset, so a slider of valid range 0..hi has min 0, max
// hi and factor hi, in the control's units, while one whose range starts below 0 is shown as v,
// 0 to 1 (min 0, max 1, factor 1), its comment saying what that stands for; popups are lists of
// their choices' values with the names shown; points are left out, since MLT passes a frei0r
// filter no position (they come from a project).
std::string kdenliveEffect(const std::vector<Control>& controls);

}  // namespace hostsim
