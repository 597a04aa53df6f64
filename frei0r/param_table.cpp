// The parameter table: names, types and explanations from the module's controls.
#include "frei0r/param_table.h"

#include <cstdio>

#include "frei0r/frei0r_api.h"
#include "project/values.h"

namespace frei0r {

namespace {

using hostsim::Control;
using hostsim::ControlType;
using hostsim::formatNumber;

// Starts with a space because callers put it straight after a number. It reads the slider part of
// the definition's union, so it is for Float controls.
std::string percentSign(const Control& c) {
    return (c.def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) ? " %" : "";
}

// Eight bytes hold the #, six digits and the closing null. Alpha is left out: red 255, green 128,
// blue 0 gives #FF8000.
std::string hexColor(const PF_Pixel& p) {
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p.red, p.green, p.blue);
    return text;
}

std::string sliderText(const Control& c) {
    const PF_FloatSliderDef& f = c.def.u.fs_d;
    const std::string unit = percentSign(c);
    return formatNumber(f.valid_min) + unit + " to " + formatNumber(f.valid_max) + unit + ": 0 to 1 maps onto the range; default " +
           formatNumber(f.dephault) + unit;
}

// Lists each choice at k / (n - 1), the value controlValue turns back into that choice: three
// choices sit at 0, 0.5 and 1. A lone choice sits at 0, which avoids dividing by zero.
std::string choiceText(const Control& c) {
    const std::size_t n = c.choiceList.size();
    std::string text;
    for (std::size_t k = 0; k < n; ++k) {
        const double at = n > 1 ? double(k) / double(n - 1) : 0.0;
        text += (k ? ", " : "") + formatNumber(at) + " " + c.choiceList[k];
    }
    // The default counts from 1, the list from 0. A default outside the list throws from at().
    return text + " (the nearest choice is taken); default " + c.choiceList.at(std::size_t(c.def.u.pd.dephault - 1));
}

std::string explanationOf(const Control& c) {
    switch (c.type) {
        case ControlType::Float: return sliderText(c);
        case ControlType::Popup: return choiceText(c);
        case ControlType::Checkbox: return std::string("on from 0.5; default ") + (c.def.u.bd.dephault ? "on" : "off");
        case ControlType::Color: return "default " + hexColor(c.def.u.cd.dephault);
        case ControlType::Point:
            // From 16.16 percent to a fraction: 3276800 / 65536 is 50, and 50 / 100 is 0.5.
            return "x and y in fractions of the frame's width and height; default " +
                   formatNumber(c.def.u.td.x_dephault / 65536.0 / 100.0) + ", " +
                   formatNumber(c.def.u.td.y_dephault / 65536.0 / 100.0);
        default: return "";
    }
}

int typeOf(ControlType type) {
    switch (type) {
        case ControlType::Checkbox: return F0R_PARAM_BOOL;
        case ControlType::Color: return F0R_PARAM_COLOR;
        case ControlType::Point: return F0R_PARAM_POSITION;
        default: return F0R_PARAM_DOUBLE;  // sliders, and popups as a double over their choices
    }
}

}  // namespace

std::vector<ParamSlot> paramTable(const std::vector<Control>& controls) {
    std::vector<ParamSlot> slots;
    slots.push_back(ParamSlot{"project", F0R_PARAM_STRING,
                              "Path of a spanlet project: when set, every control and keyframe comes from it, "
                              "evaluated at each frame's time, and the other parameters are not used",
                              nullptr});
    for (const Control& c : controls) {
        if (!hostsim::holdsValue(c.type)) continue;
        // The slot keeps the address of the caller's element, not of a copy. The project slot and
        // skipped controls shift the numbering, so reach a control through this pointer, not by
        // the slot's index.
        slots.push_back(ParamSlot{c.path, typeOf(c.type), c.path + ": " + explanationOf(c), &c});
    }
    return slots;
}

}  // namespace frei0r
