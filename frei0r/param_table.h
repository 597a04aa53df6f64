// The frei0r parameters: "project" first, then one per control that holds a value, named by the
// control's path, with its type and an explanation of how 0..1 maps onto it.
#pragma once

#include <string>
#include <vector>

#include "project/controls.h"

namespace frei0r {

struct ParamSlot {
    std::string name;
    int type = 0;  // F0R_PARAM_*
    std::string explanation;
    const hostsim::Control* control = nullptr;  // null for "project"
};

// Index 0 is "project": ffmpeg passes parameters by position, and a project makes the rest moot.
constexpr int kProjectParam = 0;

// The slots for these controls (which must outlive them): buttons and groups hold no value and
// get none.
std::vector<ParamSlot> paramTable(const std::vector<hostsim::Control>& controls);

}  // namespace frei0r
