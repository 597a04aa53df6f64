// Our own per-frame work before cairo strokes: record fill, trim intervals and path building.
#pragma once

#include "host/host.h"

namespace spanlet::bench {

// Registers "paths/<fan>/<lines>": the cost of building a frame's paths, per line drawn.
void registerPathBuildBenchmarks(hostsim::Host& host);

}  // namespace spanlet::bench
