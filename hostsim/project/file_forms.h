// A control's and a layer's forms in the project file, apart from the file: what an undo step
// keeps of each before and after it.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "project/project.h"

namespace hostsim {

// The control's entry as the file has it (value, keys, hidden, expression, range), without its
// id and path.
nlohmann::json controlForm(const Control& c, const EffectInstance& e);
// Such an entry read into e, replacing the control's value, keys and state; checked as a load
// checks it. Throws Error with context in front.
void readControlEntry(const nlohmann::json& entry, const Control& c, EffectInstance& e, const std::string& context);

// The layer as the file has it, without its effects.
nlohmann::json layerForm(const Layer& layer, const std::vector<Control>& controls);
// Such a form read back, checked as a load checks a layer. Throws Error with at in front.
Layer layerFromForm(const nlohmann::json& form, const std::vector<Control>& controls, const std::string& at);

}  // namespace hostsim
