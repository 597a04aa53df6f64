// What a host checks of a world the module hands it, and the fill utility's work.
#pragma once

#include "pf_effect.h"

namespace hostsim {

// A world the host can read and write: no negative size, and pixels with rows of at least
// width * 4 bytes unless it is empty.
bool worldUsable(const PF_EffectWorld* world);

// The fill utility: the colour (transparent black when null) over the rectangle (all of the world
// when null); a rectangle reaching outside the world fills only the part inside it.
void fillWorld(const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld& world);

}  // namespace hostsim
