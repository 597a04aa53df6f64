// Undo steps of the host's own, shared by the journal's reader and its undo and redo: each
// holds the forms a control or a layer had in the file before and after the step.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "project/project.h"

namespace hostsim {

bool isFormChange(ChangeKind kind);

// Sets every control, layer and the layers' order the step changed to its form before (undoing)
// or after it, each first checked to hold the other form: a stream changed since by another
// program is named in the Error, and nothing is changed.
void applyForms(Project& project, const std::vector<Control>& controls, const UndoGroup& step, bool undoing);

// The change's entry in the journal, and one read back: kind is its "change" text; throws Error
// (at in front) when it is malformed or names what the project cannot have.
nlohmann::json formChangeToJson(const UndoChange& change);
UndoChange formChangeFromJson(const nlohmann::json& j, const std::string& kind, const Project& project,
                              const std::vector<Control>& controls, const std::string& at);
// "control_entry", "layer_entry", "layer_order": the kinds formChangeFromJson reads.
bool isFormChangeName(const std::string& kind);

}  // namespace hostsim
