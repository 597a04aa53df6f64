// What a user does to the open project, with the commands a host sends for each: applying or
// opening the effect, changing controls, pressing a button, undoing, moving a layer.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "project/project.h"

namespace hostsim {

// Each action works on host.project() and throws Error when a command it sends returns an
// error or leaves anything behind, naming the command and the code. The project may then hold
// part of the action, as a host's would; a caller that must keep all or nothing (the command
// line) works on a copy and keeps it only when the action returns.

// The interface update a host sends after applying the effect or opening a project.
void openEffect(Host& host);

// What a host sends once the value of c changed at frame (a key made or moved included):
// PF_Cmd_USER_CHANGED_PARAM when c is supervised, then the interface update, both at that frame.
void announceChange(Host& host, const Control& c, std::optional<int> frame);

// NAME=VALUE as in the effect controls, one after the other: the value is checked against the
// control's current ranges and stored; for a supervised control PF_Cmd_USER_CHANGED_PARAM
// follows; then the interface update. Notes go to *notes: a value an expression overrides, a
// control left hidden (and the Modes that show it), a value the module changed and why. A name
// with a space split into two words by the shell is refused with the hint to quote it.
// NAME@TIME=VALUE, or frame for every assignment, sets the value at that frame: a key there on an
// animated control, the one value on another. An animated control given no time is refused,
// as the host would add a key there. The commands go at that frame.
void setControls(Host& host, const std::vector<std::string>& assignments, std::vector<std::string>* notes = nullptr,
                 std::optional<int> frame = std::nullopt);

// Non-empty when WORD (no '=') and NEXT (NAME=VALUE) read as one control's name with a space in
// it: the message that says to quote it.
std::string quoteHint(const std::vector<Control>& controls, const std::string& word, const std::string& next);
// That message, for callers that cannot look the name up (a usage error before the module is loaded).
std::string quoteMessage(const std::string& word, const std::string& next);

// Presses the button NAME (a control name as for set, e.g. "Create Nulls", "Swap Colors") at
// frame (none: the composition's first). Returns the button's path.
std::string pressButton(Host& host, const std::string& name, std::optional<int> frame = std::nullopt);

// Undoes the newest undo step, then sends the interface update; the step goes to the project's
// redo list. Returns the step's name.
std::string undoStep(Host& host);
// Redoes the newest step undone, then sends the interface update; it becomes the newest undo
// step again. Returns its name.
std::string redoStep(Host& host);

// LAYER: the name the host shows for it, or its number from the top (1 = topmost) when no layer
// has that name. Throws Error listing the layers when none or several match.
Layer& resolveLayer(Project& project, const std::string& name);

// Moves a layer to "x,y" composition pixels. The effect's own layer stays at the composition's
// origin in this host, so it is refused. Not an undo step: undo here undoes what the module's
// undo groups did. With a frame the position becomes a Position key there, in the style asked;
// without one a layer with Position keys is refused.
void moveLayer(Project& project, const std::string& layer, const std::string& position,
               std::optional<int> frame = std::nullopt, const KeyStyle& style = {});

// One line per difference a user would see: layers added, removed or moved, values, visibility,
// ranges and expressions of controls, undo steps.
std::vector<std::string> describeChanges(const Project& before, const Project& after,
                                         const std::vector<Control>& controls);

}  // namespace hostsim
