// Parameter set-up from the host's side: each definition add_param receives, checked and kept
// as a control, then the controls' paths.
#pragma once

#include <string>
#include <vector>

#include "pf_effect.h"
#include "project/controls.h"

namespace hostsim {

// Takes the definition add_param received at index into registered (a copy; its text pointers
// point into the module). A definition a host refuses is not taken: the code to answer with, and
// in *why the reason.
PF_Err registerControl(const PF_ParamDef& def, PF_ParamIndex index, std::vector<Control>& registered,
                       std::string* why);

// Gives every control its path; returns why the group nesting is broken, or empty.
std::string assignPaths(std::vector<Control>& controls);

}  // namespace hostsim
