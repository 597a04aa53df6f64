// The controls the module registered at parameter set-up, kept the way the host keeps them.
#pragma once

#include <string>
#include <vector>

#include "pf_effect.h"

namespace hostsim {

enum class ControlType { Point, Button, GroupStart, GroupEnd, Popup, Float, Checkbox, Color };

// One registered control. def is the definition as add_param received it (its text pointers
// point into the module, which stays loaded while the Host lives); the other members are read
// from it once so callers need not dig in the union.
struct Control {
    int index = 0;  // in params[]; 0 is the input layer, so controls start at 1
    A_long id = 0;  // disk id
    ControlType type = ControlType::Float;
    std::string name;     // as registered, may be empty
    std::string label;    // button label or checkbox text
    std::string choices;  // popup: the "|" separated list as registered
    std::vector<std::string> choiceList;
    // Enclosing group names and its own, joined with "/": "Style/Stroke/Width". An empty name is
    // replaced by the label or text ("Create Nulls"); a group end is "<group path>/(end)".
    std::string path;
    PF_ParamDef def{};
};

// "point", "button", "group_start", "group_end", "popup", "float", "checkbox", "color".
const char* typeName(ControlType type);

// The path a group end gets from the group it closes.
std::string groupEndPath(const std::string& groupPath);

// Point defaults are registered in percent of the layer; the host turns them into layer pixels.
A_FloatPoint defaultPointPixels(const Control& control, int layerWidth, int layerHeight);

const Control* findControlById(const std::vector<Control>& controls, A_long id);

}  // namespace hostsim
