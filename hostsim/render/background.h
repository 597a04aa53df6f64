// A frame drawn over a background: a colour (render --background, the preview's) or the
// preview's checkerboard.
#pragma once

#include "files/png_io.h"
#include "pf_basic.h"

namespace hostsim {

// What a frame is drawn over: nothing (the module's straight-alpha pixels, as render writes
// them), a checkerboard, or one colour (opaque, or with its own alpha).
struct FrameBackground {
    enum class Kind { None, Checkerboard, Color };
    Kind kind = Kind::None;
    PF_Pixel color{};
};

// 8-pixel squares, light and mid grey, as viewers show transparency.
constexpr int kCheckerSquare = 8;

// The straight-alpha pixels of rows (either order) put over the background, in place: opaque
// over an opaque background, else the two alphas combined as "over" does.
void drawOver(const PixelRows& rows, const FrameBackground& background);

}  // namespace hostsim
