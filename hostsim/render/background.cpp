// Straight-alpha frames over a background.
#include "render/background.h"

#include <cmath>
#include <cstdint>

namespace hostsim {

namespace {

std::uint8_t over(std::uint8_t src, std::uint8_t alpha, std::uint8_t dst) {
    return std::uint8_t((src * alpha + dst * (255 - alpha) + 127) / 255);
}

// "Over" with both alphas, in straight alpha: the result's alpha is a + b(1 - a), and each
// channel the two weighted by how much of each shows, divided by that alpha again.
void overTranslucent(std::uint8_t* rgb, std::uint8_t* alpha, const PF_Pixel& bg) {
    const double a = *alpha / 255.0, b = bg.alpha / 255.0 * (1 - a);
    const double out = a + b;
    const std::uint8_t under[3] = {bg.red, bg.green, bg.blue};
    for (int i = 0; i < 3; ++i) {
        rgb[i] = out > 0 ? std::uint8_t(std::lround((rgb[i] * a + under[i] * b) / out)) : 0;
    }
    *alpha = std::uint8_t(std::lround(out * 255));
}

}  // namespace

void drawOver(const PixelRows& rows, const FrameBackground& background) {
    if (background.kind == FrameBackground::Kind::None) return;
    // Where each channel sits in a pixel of this order.
    const bool rgba = rows.order == PixelOrder::Rgba;
    const int r = rgba ? 0 : 1, g = rgba ? 1 : 2, b = rgba ? 2 : 3, a = rgba ? 3 : 0;
    for (int y = 0; y < rows.height; ++y) {
        std::uint8_t* row = rows.base + std::size_t(y) * rows.rowbytes;
        for (int x = 0; x < rows.width; ++x) {
            std::uint8_t* p = row + std::size_t(x) * 4;
            PF_Pixel bg = background.color;
            if (background.kind == FrameBackground::Kind::Checkerboard) {
                const std::uint8_t grey = ((x / kCheckerSquare + y / kCheckerSquare) % 2) ? 0xCC : 0xFF;
                bg = PF_Pixel{0xFF, grey, grey, grey};
            }
            if (bg.alpha != 0xFF) {
                std::uint8_t rgb[3] = {p[r], p[g], p[b]};
                overTranslucent(rgb, &p[a], bg);
                p[r] = rgb[0], p[g] = rgb[1], p[b] = rgb[2];
                continue;
            }
            p[r] = over(p[r], p[a], bg.red);
            p[g] = over(p[g], p[a], bg.green);
            p[b] = over(p[b], p[a], bg.blue);
            p[a] = 0xFF;
        }
    }
}

}  // namespace hostsim
