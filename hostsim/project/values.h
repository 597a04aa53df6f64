// Control values as the user and the project file see them: defaults, parsing, text and JSON forms.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

#include "project/controls.h"

namespace hostsim {

// One control's value; which member counts follows the control's type: number (float slider, in
// display units), integer (popup 1-based, checkbox 0/1), color (8-bit ARGB), point (layer pixels).
struct ControlValue {
    double number = 0;
    A_long integer = 0;
    PF_Pixel color{};
    A_FloatPoint point{};
};

bool operator==(const ControlValue& a, const ControlValue& b);

// Groups and buttons hold no value.
bool holdsValue(ControlType type);

ControlValue defaultValue(const Control& control, int layerWidth, int layerHeight);

// VALUE as the user types it: sliders in display units ("50" or "50%" for percent sliders),
// popups by choice text or 1-based number, checkboxes on/off, yes/no, true/false, 1/0 in any
// case, points "x,y" in layer pixels or "25%,25%" of the layer (which needs its size), colours as
// parseColorText takes them without alpha; a slider with no decimals takes whole numbers. Throws
// Error naming the control, the value and what is taken.
ControlValue parseValue(const Control& control, const std::string& text, int layerWidth = 0, int layerHeight = 0);

// The value as show prints it ("75%", "2 (Round)", "on", "480,270", "#FF0000"; "" for none);
// brief: numbers to two decimals at most, or two significant digits below them (shortNumber), for
// reading rather than reading back.
std::string formatValue(const Control& control, const ControlValue& value, bool brief = false);

// The value as set takes it back: as formatValue, but a popup by its choice text ("Round").
std::string settableValue(const Control& control, const ControlValue& value, bool brief = false);

// show --json: float number, popup number, checkbox bool, point [x, y], colour "#RRGGBB", else null.
nlohmann::json valueToJson(const Control& control, const ControlValue& value);

// The project file's form: as valueToJson, but colours as [a, r, g, b] so alpha survives.
nlohmann::json valueToFile(const Control& control, const ControlValue& value);
// Throws Error (with context in front) when the JSON does not fit the control or its range.
ControlValue valueFromFile(const Control& control, const nlohmann::json& json, const std::string& context);

// NAME: a control's path, or a name that is exactly one control's path ("Start"), or a unique
// trailing part of a path ("Stroke/Width"); when nothing matches as typed, the same without regard
// to case. Throws Error listing the candidates when the name is
// ambiguous or unknown (the nearest spellings first, when a name is mistyped).
const Control& resolveControl(const std::vector<Control>& controls, const std::string& name);

// Edits (insert, delete, replace one character) from a to b: how near a mistyped word is, for
// "did you mean".
std::size_t editDistance(const std::string& a, const std::string& b);

// "NAME=VALUE" split at the first '='; throws Error when there is no '=' or no name.
std::pair<std::string, std::string> splitAssignment(const std::string& text);

// Shortest text that reads back as the same double ("10", "0.5", "-1000").
std::string formatNumber(double value);
// At most two decimals, as the effect controls show them ("33.33", "10", "0.5"), and a value too
// small for them to two significant digits ("0.004"): for people.
std::string shortNumber(double value);

}  // namespace hostsim
