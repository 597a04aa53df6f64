// The project's undo journal: undoing the newest step, and its form in the project file.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "project/project.h"

namespace hostsim {

// Undoes the newest undo step: its changes are reverted newest first, so the project is as it
// was before the step began (layers it added are removed). Returns the step's name; throws
// Error when there is nothing to undo.
std::string undoLast(Project& project, const std::vector<Control>& controls);

nlohmann::json undoToJson(const std::vector<UndoGroup>& undo, const std::vector<Control>& controls);
// Throws Error (with where in front) when an entry is malformed or names a layer or control the
// project does not have. Keys it does not know are kept in the steps and changes, and named in
// unknownKeys when given (as "undo step 1 \"tag\"").
std::vector<UndoGroup> undoFromJson(const nlohmann::json& json, const Project& project,
                                    const std::vector<Control>& controls, const std::string& where,
                                    std::vector<std::string>* unknownKeys = nullptr);

}  // namespace hostsim
