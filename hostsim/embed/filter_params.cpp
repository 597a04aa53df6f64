// The filter parameters: names, kinds and explanations from the module's controls.
#include "embed/filter_params.h"

#include <cstdio>

#include "project/values.h"

namespace hostsim {

namespace {

// Reads the slider member of the definition's union, so it is meant for Float controls alone. The
// space is part of the result, so a bound of 50 reads "50 %" and a plain slider gets nothing
// appended.
std::string percentSign(const Control& c) {
    return (c.def.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) ? " %" : "";
}

std::string hexColor(const PF_Pixel& p) {
    // One '#', six digits and the terminator fill the eight bytes exactly; a channel is 8 bits, so
    // %02X never needs a third digit. Alpha is left out.
    char text[8];
    std::snprintf(text, sizeof text, "#%02X%02X%02X", p.red, p.green, p.blue);
    return text;
}

std::string sliderText(const Control& c) {
    const PF_FloatSliderDef& f = c.def.u.fs_d;
    const std::string unit = percentSign(c);
    return "0 to 1 stands for " + formatNumber(f.valid_min) + unit + " to " + formatNumber(f.valid_max) + unit +
           "; default " + formatNumber(f.dephault) + unit;
}

std::string choiceText(const Control& c) {
    const std::size_t n = c.choiceList.size();
    std::string text;
    for (std::size_t k = 0; k < n; ++k) {
        // The loop counts from 0 but choiceValue from 1, hence k + 1. Three choices are listed at
        // 0, 0.5 and 1, each number followed by its name.
        text += (k ? ", " : "") + formatNumber(choiceValue(int(k) + 1, n)) + " " + c.choiceList[k];
    }
    // The registered default is 1-based as well. at() throws std::out_of_range when it names no
    // choice, which includes a popup with an empty list.
    return text + " (the nearest is taken); default " + c.choiceList.at(std::size_t(c.def.u.pd.dephault - 1));
}

std::string explanationOf(const Control& c) {
    switch (c.type) {
        case ControlType::Float: return sliderText(c);
        case ControlType::Popup: return choiceText(c);
        case ControlType::Checkbox: return std::string("on from 0.5; default ") + (c.def.u.bd.dephault ? "on" : "off");
        case ControlType::Color: return "default " + hexColor(c.def.u.cd.dephault);
        case ControlType::Point:
            // Point defaults are 16.16 fixed-point percentages: 3276800 / 65536 is 50, and / 100
            // gives 0.5, the middle of the frame.
            return "x, y as fractions of the frame's width and height; default " +
                   formatNumber(c.def.u.td.x_dephault / 65536.0 / 100.0) + ", " +
                   formatNumber(c.def.u.td.y_dephault / 65536.0 / 100.0);
        default: return "";
    }
}

FilterParamKind kindOf(ControlType type) {
    switch (type) {
        case ControlType::Checkbox: return FilterParamKind::Switch;
        case ControlType::Color: return FilterParamKind::Color;
        case ControlType::Point: return FilterParamKind::Position;
        default: return FilterParamKind::Number;  // sliders, and popups as a number over their choices
    }
}

}  // namespace

// Each entry keeps a pointer into controls, so that vector must not reallocate while the result is
// in use, on top of outliving it.
std::vector<FilterParam> filterParams(const std::vector<Control>& controls) {
    std::vector<FilterParam> params;
    params.push_back(FilterParam{"project", FilterParamKind::Text,
                              "Path of a spanlet project: when set, every control and keyframe comes from it, "
                              "evaluated at each frame's time, and the other parameters are not used",
                              nullptr});
    for (const Control& c : controls) {
        // Skipped controls leave no gap, so a parameter's index says nothing about its control's
        // index; go through FilterParam::control instead.
        if (!holdsValue(c.type)) continue;
        params.push_back(FilterParam{c.path, kindOf(c.type), explanationOf(c), &c});
    }
    return params;
}

double choiceValue(int choice, std::size_t choices) {
    // The test keeps a single choice from dividing 0 by 0. Choice 2 of 5 gives 1 / 4 = 0.25.
    return choices > 1 ? double(choice - 1) / double(choices - 1) : 0.0;
}

}  // namespace hostsim
