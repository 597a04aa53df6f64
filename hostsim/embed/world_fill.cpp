// World checks and the fill utility, shared by the substitute host and in-process hosts.
#include "embed/world_fill.h"

#include <algorithm>
#include <cstddef>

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
    for (A_long y = top; y < bottom; ++y) {
        auto* row = reinterpret_cast<PF_Pixel*>(reinterpret_cast<char*>(world.data) + std::ptrdiff_t(y) * world.rowbytes);
        std::fill(row + left, row + std::max(left, right), pixel);
    }
}

}  // namespace hostsim
