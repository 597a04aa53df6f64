// Kdenlive's description of the spanlet frei0r filter, made from the module's controls.
#pragma once

#include <string>
#include <vector>

#include "project/controls.h"

namespace hostsim {

// An effect file for share/kdenlive/effects/: "project" as a file, then one parameter per
// control MLT can set, named by its path. Kdenlive shows an MLT value v as v * factor + offset,
// so a slider of valid range lo..hi has min lo, max hi, its default, factor hi - lo and offset lo;
// popups are lists of their choices' values; points are left out, since MLT passes a frei0r
// filter no position (they come from a project).
std::string kdenliveEffect(const std::vector<Control>& controls);

}  // namespace hostsim
