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
// A step of the host's own (undo_forms.h) checks first that what it changed is as it left it,
// and throws Error naming what was changed since; nothing is changed then.
std::string undoLast(Project& project, const std::vector<Control>& controls);

// A step of the host's own: every control and layer that differs between before and after, with
// both forms, and the layers' order where it changed. No changes: nothing differs.
UndoGroup differenceStep(const std::string& name, const Project& before, const Project& after,
                         const std::vector<Control>& controls);

// Redoes the newest step of project.redo (each control and layer set to its form after the step,
// checked first as undoLast checks) and drops it from there. Returns its name; throws Error when
// there is nothing to redo or something it sets was changed since.
std::string redoLast(Project& project, const std::vector<Control>& controls);

nlohmann::json undoToJson(const std::vector<UndoGroup>& undo, const std::vector<Control>& controls);
// Throws Error (with where in front) when an entry is malformed or names a layer or control the
// project does not have. Keys it does not know are kept in the steps and changes, and named in
// unknownKeys when given (as "undo step 1 \"tag\""). list: "undo" or "redo", the key read.
std::vector<UndoGroup> undoFromJson(const nlohmann::json& json, const Project& project,
                                    const std::vector<Control>& controls, const std::string& where,
                                    std::vector<std::string>* unknownKeys = nullptr, const std::string& list = "undo");

}  // namespace hostsim
