// The open project as one JSON object: what show --json prints and the preview server answers.
#pragma once

#include <nlohmann/json.hpp>
#include <vector>

#include "project/controls.h"
#include "project/project.h"

namespace hostsim {

// The composition's time (frame_rate, fps, duration_frames, start_frame, end_frame), the effect's
// layer, the effect's name, every registered control in order (index, id, type, path, stored
// value, hidden, expression, keys with frame, value as set takes it and interpolation; floats
// with their current ranges), the composition's layers top first (with their Position keys), the
// undo steps oldest first, and the ids loading found unregistered.
nlohmann::json projectStateJson(const Project& project, const std::vector<Control>& controls,
                                const LoadNotes& notes);

// A control as the module registered it, as info --json lists it: index, id, type, name, path,
// flags, and by type the registered ranges, default, precision, percent display, choices,
// checkbox text, button label.
nlohmann::json controlDefinitionJson(const Control& control);

}  // namespace hostsim
