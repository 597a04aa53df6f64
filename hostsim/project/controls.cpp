// The registered controls' names, kinds and defaults, as the host keeps them.
#include "project/controls.h"

namespace hostsim {

const char* typeName(ControlType type) {
    switch (type) {
        case ControlType::Point: return "point";
        case ControlType::Button: return "button";
        case ControlType::GroupStart: return "group_start";
        case ControlType::GroupEnd: return "group_end";
        case ControlType::Popup: return "popup";
        case ControlType::Float: return "float";
        case ControlType::Checkbox: return "checkbox";
        case ControlType::Color: return "color";
    }
    // Reached only by a value outside the enumerators.
    return "unknown";
}

std::string groupEndPath(const std::string& groupPath) { return groupPath + "/(end)"; }

A_FloatPoint defaultPointPixels(const Control& control, int layerWidth, int layerHeight) {
    // The default is a 16.16 fixed-point percentage: 3276800 / 65536 is 50 percent, which on a
    // layer 1920 wide gives x = 960.
    return A_FloatPoint{control.def.u.td.x_dephault / 65536.0 * layerWidth / 100.0,
                        control.def.u.td.y_dephault / 65536.0 * layerHeight / 100.0};
}

// Returns the first match, or null when no control has the id. The pointer leads into controls, so
// it holds only while that vector is alive and not reallocated.
const Control* findControlById(const std::vector<Control>& controls, A_long id) {
    for (const Control& c : controls) {
        if (c.id == id) return &c;
    }
    return nullptr;
}

}  // namespace hostsim
