// Compositing the host does for transfer_rect, open to tests that check it on crafted pixels.
#pragma once

#include "pf_effect.h"

namespace hostsim {

// Straight alpha, the destination over the source, each result rounded to nearest (halves up):
//   A = round((Ad*255 + As*(255 - Ad)) / 255)
//   C = round((Cd*Ad*255 + Cs*As*(255 - Ad)) / (Ad*255 + As*(255 - Ad)))
// with As first scaled by opacity/255; a result with no alpha at all is 0, 0, 0, 0.
PF_Pixel behindPixel(PF_Pixel dst, PF_Pixel src, A_u_char opacity = 255);

// Puts src's pixels within rect (clipped to src) behind dst's, rect's top-left corner landing
// at (destX, destY); what falls outside dst is dropped.
void compositeBehind(const PF_EffectWorld& src, PF_Rect rect, A_u_char opacity, A_long destX, A_long destY,
                     PF_EffectWorld& dst);

}  // namespace hostsim
