// World checks and the fill utility, shared by the substitute host and in-process hosts.
#include "embed/world_fill.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace hostsim {

bool worldUsable(const PF_EffectWorld* world) {
    return world && world->width >= 0 && world->height >= 0 &&
           (world->width == 0 || world->height == 0 || (world->data && world->rowbytes >= world->width * 4));
}

void fillWorld(const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld& world) {
    const PF_Pixel pixel = color ? *color : PF_Pixel{0, 0, 0, 0};
    const PF_Rect r = rect ? *rect : PF_Rect{0, 0, world.width, world.height};
    const A_long left = std::max<A_long>(r.left, 0), top = std::max<A_long>(r.top, 0);
    const A_long right = std::min<A_long>(r.right, world.width), bottom = std::min<A_long>(r.bottom, world.height);
    if (left >= right || top >= bottom) return;
    // A render's first call clears its whole output: as one pass of memset where it can be, rows
    // of words otherwise (the pixel written as four bytes, so any value at any alignment).
    char* base = reinterpret_cast<char*>(world.data);
    const std::size_t span = std::size_t(right - left) * sizeof(PF_Pixel);
    const bool clear = pixel.alpha == 0 && pixel.red == 0 && pixel.green == 0 && pixel.blue == 0;
    if (clear && left == 0 && right == world.width && std::size_t(world.rowbytes) == span) {
        std::memset(base + std::ptrdiff_t(top) * world.rowbytes, 0, span * std::size_t(bottom - top));
        return;
    }
    for (A_long y = top; y < bottom; ++y) {
        char* row = base + std::ptrdiff_t(y) * world.rowbytes + std::size_t(left) * sizeof(PF_Pixel);
        if (clear) {
            std::memset(row, 0, span);
            continue;
        }
        for (std::size_t x = 0; x < span; x += sizeof(PF_Pixel)) std::memcpy(row + x, &pixel, sizeof(PF_Pixel));
    }
}

}  // namespace hostsim
