// The effect's values at a frame, as the host hands them to a command.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "project/project.h"

namespace hostsim {

// The effect's values as the host hands them to a command: the stored ones, except that a point
// whose expression is thisComp.layer("NAME").toComp([0,0,0]) takes the position of the topmost
// layer the host shows under that name. Any other expression, or one naming no layer, leaves the
// stored value and adds a note to *notes (when given) saying why.
// Keyed controls take their value at frame (none: the composition's first frame), sliders kept
// within their valid range as the host keeps them; a layer an expression names is where its
// Position keys put it at that frame.
EffectInstance evaluatedEffect(const Project& project, const std::vector<Control>& controls,
                               std::vector<std::string>* notes = nullptr, std::optional<int> frame = std::nullopt);

}  // namespace hostsim
