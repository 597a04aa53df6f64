// Animating the open project as a user does: keys on controls and layer positions, values set at
// a time, keys removed.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "project/keyframes.h"
#include "project/project.h"

namespace hostsim {

// "NAME@TIME" split at its last '@': the name and the frame (checked to lie in the composition),
// or the whole text and none.
std::pair<std::string, std::optional<int>> splitTimedName(const std::string& text, const Timeline& timeline);

// A frame of the composition from TIME text (parseTime), refused with the composition's frames
// named when it lies outside them.
int frameInComposition(const std::string& text, const Timeline& timeline);

// NAME@TIME=VALUE...: a key per assignment (NAME@TIME alone: the value the control has at TIME,
// its keys interpolated, before any expression) in the style asked (makeKey); a key already at that
// frame is replaced. Two keys for one control at one frame, a control that cannot be animated or
// a style it cannot take are errors. Supervised controls get PF_Cmd_USER_CHANGED_PARAM at the
// key's frame, then the interface update follows, as for setControls.
void keyControls(Host& host, const std::vector<std::string>& assignments, const KeyStyle& style);

// Changes NAME's key at frame: moves it to frame `to` (in the composition) and/or remakes it in
// the style asked, as key makes one (the value stays). A key already at `to` is not overwritten:
// that is refused, naming it. Supervised controls get PF_Cmd_USER_CHANGED_PARAM at the key's new
// frame, then the interface update follows, as for keyControls. Returns what changed, for the user.
std::string editKey(Host& host, const std::string& name, int frame, std::optional<int> to,
                    const std::optional<KeyStyle>& style);

// Removes the key of NAME at frame, or all its keys; without keys the control keeps the value
// its animation had at the composition's first frame (at the removed key's frame when one key is
// removed). Throws Error when NAME has no keys, or none at frame (listing the frames it has).
// Returns what was removed, for the user.
std::string unkeyControl(Project& project, const std::vector<Control>& controls, const std::string& name,
                         std::optional<int> frame);
// The same for a layer's Position keys.
std::string unkeyLayer(Project& project, const std::string& layer, std::optional<int> frame);

}  // namespace hostsim
