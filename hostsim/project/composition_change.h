// Changing a project's composition after new: its frame rate, its size, its duration.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "project/project.h"

namespace hostsim {

// What set --fps, --size and --duration ask; what is left unset stays as it is.
struct CompositionChange {
    std::optional<FrameRate> rate;
    std::optional<std::pair<int, int>> size;  // the composition's and the effect layer's
    std::string duration;                     // FRAMES or SECONDSs at the new rate; "" keeps its seconds
};

// Applies change to project, all or nothing (throws Error and leaves project as it was).
// Keys, of the controls and of layer positions, keep their time in seconds from the
// composition's start: frame f becomes start + round((f - start) * new rate / old rate), the
// frame numbers change and the animation's timing does not; two keys of one stream that would
// land on one frame are refused. A duration not given keeps its length in seconds (at least one
// frame); a layer that lasted as long as the composition still does. Sizes change the frame,
// never a point's place in layer pixels. Returns notes for what a user may not expect: keys
// left after the new end, points outside the new layer.
std::vector<std::string> changeComposition(Project& project, const CompositionChange& change,
                                           const std::vector<Control>& controls);

// The frame a key at frame keeps its time at, at rate to instead of from.
int frameAtRate(int frame, const Timeline& from, FrameRate to);

}  // namespace hostsim
