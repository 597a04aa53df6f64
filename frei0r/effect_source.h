// The project an instance's frames are drawn from, and the frame a host's time stands for.
#pragma once

#include "frei0r/instance.h"

namespace frei0r {

// With "project" set, the file as render opens it (read again whenever the file changes);
// otherwise a project made from the parameters, opened again whenever one changes. Opening sends
// the interface update at the composition's first frame and takes back what the module changes
// (a Curvature clamped to Arc's range). Throws hostsim::Error saying why there is none.
const hostsim::Project& currentProject(Instance& instance);

// The composition frame at a time in seconds from its start: the nearest frame (a host may
// truncate times, 1/30 s as 0.033333333), kept within the composition; a NaN is its first frame.
int frameAt(const hostsim::Timeline& timeline, double seconds);

}  // namespace frei0r
