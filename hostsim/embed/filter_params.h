// The effect's controls as a filter host's parameters, in frei0r's convention: "project" first,
// then one per control that holds a value, named by the control's path (which no two share), with
// an explanation of how its value in [0, 1] maps onto the control.
#pragma once

#include <string>
#include <vector>

#include "project/controls.h"

namespace hostsim {

// A text, a number in [0, 1], a switch (on from 0.5), a colour of three channels in [0, 1], a
// position of two numbers in [0, 1]. Popups are numbers over their choices.
enum class FilterParamKind { Text, Number, Switch, Color, Position };

struct FilterParam {
    std::string name;
    FilterParamKind kind = FilterParamKind::Number;
    std::string explanation;
    const Control* control = nullptr;  // null for "project"
};

// Index 0 is "project": ffmpeg passes parameters by position, and a project makes the rest moot.
constexpr int kProjectParam = 0;

// The parameters for these controls (which must outlive them): buttons and groups hold no value
// and get none.
std::vector<FilterParam> filterParams(const std::vector<Control>& controls);

// Choice k (1-based) of a popup with n choices: (k - 1) / (n - 1), 0 for a popup of one choice.
double choiceValue(int choice, std::size_t choices);

}  // namespace hostsim
