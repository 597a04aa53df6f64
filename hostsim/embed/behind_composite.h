// The compositing a host does for transfer_rect's behind mode: one copy, for the substitute host's
// suite and for hosts that call the module in-process.
#pragma once

#include <string>

#include "pf_effect.h"
#include "support/pixel_rows.h"

namespace hostsim {

// Straight alpha, the destination over the source, each result rounded to nearest (halves up):
//   A = round((Ad*255 + As*(255 - Ad)) / 255)
//   C = round((Cd*Ad*255 + Cs*As*(255 - Ad)) / (Ad*255 + As*(255 - Ad)))
// with As first scaled by opacity/255; a result with no alpha at all is 0, 0, 0, 0.
PF_Pixel behindPixel(PF_Pixel dst, PF_Pixel src, A_u_char opacity = 255);

// Puts src's pixels within rect (clipped to src) behind dst's, rect's top-left corner landing
// at (destX, destY); what falls outside dst is dropped. dst is in the host's byte order; src in
// srcOrder (a frei0r frame is R, G, B, A), so a caller's frame is read where it lies.
void compositeBehind(const PF_EffectWorld& src, PixelOrder srcOrder, PF_Rect rect, A_u_char opacity, A_long destX,
                     A_long destY, PF_EffectWorld& dst);
inline void compositeBehind(const PF_EffectWorld& src, PF_Rect rect, A_u_char opacity, A_long destX, A_long destY,
                            PF_EffectWorld& dst) {
    compositeBehind(src, PixelOrder::Argb, rect, opacity, destX, destY, dst);
}

// transfer_rect as a host offers it to the module: PF_Xfer_BEHIND only, without a mask or rgb_only,
// the whole source when src_rect is null. Anything else, or a world that cannot be used, is refused
// with PF_Err_BAD_CALLBACK_PARAM and *problem says why.
PF_Err transferBehind(const PF_Rect* src_rect, const PF_EffectWorld* src_world, PixelOrder srcOrder,
                      const PF_CompositeMode* comp_mode, const PF_MaskWorld* mask_world0, A_long dest_x,
                      A_long dest_y, PF_EffectWorld* dst_world, std::string* problem);

}  // namespace hostsim
