// Keyframes in the project file and in show --json.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "project/keyframes.h"

namespace hostsim {

// [{"frame", "value", "in", "out", "ease_in": [speed, influence], "ease_out": ...}, ...]; the
// eases only on Bezier sides. value(k) gives a key's value in the file's form.
nlohmann::json keysToJson(const std::vector<Keyframe>& keys,
                          const std::function<nlohmann::json(const ControlValue&)>& value);

// The keys of j, checked (checkKeys) and sorted. value reads one key's value and throws Error
// when it does not fit. Throws Error with context in front.
std::vector<Keyframe> keysFromJson(const nlohmann::json& j, ControlType type,
                                   const std::function<ControlValue(const nlohmann::json&, const std::string&)>& value,
                                   const std::string& context);

}  // namespace hostsim
