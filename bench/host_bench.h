// The substitute host's own frame work: PNG encoders side by side, compositing against memcpy.
#pragma once

#include "host/host.h"

namespace spanlet::bench {

// Registers "host/encode/<size>" and "host/composite/<size>" at 1080p and 4K.
void registerHostBenchmarks(hostsim::Host& host);

}  // namespace spanlet::bench
