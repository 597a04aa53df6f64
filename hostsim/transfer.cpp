// The world transform suite: transfer_rect, with the behind mode composited for real.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "host_state.h"
#include "transfer.h"

namespace hostsim {

namespace {

// Draws a source image behind the pixels already in a destination world, offered as the single
// callback of a suite table. transferRect checks the caller and the request, compositeBehind clips
// the rectangle and walks it, and behindPixel mixes one pixel. Rows are found by byte offset
// because rowbytes may exceed the width of the pixels. compositeBehind does not check the worlds
// itself, so they must already meet the conditions in usable.
const PF_Pixel* pixelAt(const PF_EffectWorld& world, A_long x, A_long y) {
    return reinterpret_cast<const PF_Pixel*>(reinterpret_cast<const char*>(world.data) +
                                             std::ptrdiff_t(y) * world.rowbytes) + x;
}

// A world with no area passes without data, since no pixel of it is addressed; otherwise a row
// must hold width pixels of 4 bytes.
bool usable(const PF_EffectWorld* world) {
    return world && world->width >= 0 && world->height >= 0 &&
           (world->width == 0 || world->height == 0 || (world->data && world->rowbytes >= world->width * 4));
}

PF_Err transferRect(PF_ProgPtr effect_ref, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect* src_rect,
                    const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                    const PF_MaskWorld* mask_world0, A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world) {
    PF_Err fault;
    HostState* host = enterCall("transfer_rect", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (fault) return fault;
    if (effect_ref != reinterpret_cast<PF_ProgPtr>(&host->effectMarker) || !comp_mode || !usable(src_world) ||
        !usable(dst_world)) {
        noteProblem(*host, "transfer_rect: bad effect_ref, compositing mode or world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Only what the module asks for is offered; anything else is refused rather than faked.
    if (comp_mode->xfer != PF_Xfer_BEHIND || mask_world0 || comp_mode->rgb_only) {
        noteProblem(*host, "transfer_rect: only PF_Xfer_BEHIND without mask and rgb_only is offered, got xfer " +
                               std::to_string(comp_mode->xfer));
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PF_Rect whole{0, 0, src_world->width, src_world->height};
    PF_Rect r = src_rect ? *src_rect : whole;
    compositeBehind(*src_world, r, comp_mode->opacity, dest_x, dest_y, *dst_world);
    return PF_Err_NONE;
}

const PF_WorldTransformSuite1 kWorldTransformSuite = {transferRect};

}  // namespace

// Colours are not premultiplied, so each is averaged by coverage. With dst alpha 128 and red 200
// in front of an opaque red 100 at full opacity, alpha becomes 255 and red (200 * 128 + 100 * 127)
// / 255, rounded to 150.
PF_Pixel behindPixel(PF_Pixel dst, PF_Pixel src, A_u_char opacity) {
    // In units of 1/65025 (255 squared), so no division happens before the final rounding.
    const std::uint64_t a = dst.alpha;
    const std::uint64_t s = std::uint64_t(src.alpha) * opacity;
    const std::uint64_t total = a * 65025 + s * (255 - a);
    // Neither pixel has any coverage here, and channel would divide by zero.
    if (total == 0) return PF_Pixel{0, 0, 0, 0};
    auto channel = [&](std::uint64_t cd, std::uint64_t cs) {
        std::uint64_t num = cd * a * 65025 + cs * s * (255 - a);
        // Adding half the divisor rounds to nearest; 2 * num can pass 32 bits, hence the 64-bit
        // sums.
        return static_cast<A_u_char>((2 * num + total) / (2 * total));
    };
    PF_Pixel out;
    out.alpha = static_cast<A_u_char>((2 * total + 65025) / 130050);
    out.red = channel(dst.red, src.red);
    out.green = channel(dst.green, src.green);
    out.blue = channel(dst.blue, src.blue);
    return out;
}

void compositeBehind(const PF_EffectWorld& src, PF_Rect rect, A_u_char opacity, A_long destX, A_long destY,
                     PF_EffectWorld& dst) {
    A_long left = std::max<A_long>(rect.left, 0), top = std::max<A_long>(rect.top, 0);
    A_long right = std::min<A_long>(rect.right, src.width), bottom = std::min<A_long>(rect.bottom, src.height);
    for (A_long y = top; y < bottom; ++y) {
        // The offset counts from the unclipped rect, so clipping does not shift the image: with
        // rect.top -2 and destY 10, source row 0 lands on row 12.
        A_long dy = destY + (y - rect.top);
        if (dy < 0 || dy >= dst.height) continue;
        for (A_long x = left; x < right; ++x) {
            A_long dx = destX + (x - rect.left);
            if (dx < 0 || dx >= dst.width) continue;
            auto* out = const_cast<PF_Pixel*>(pixelAt(dst, dx, dy));
            *out = behindPixel(*out, *pixelAt(src, x, y), opacity);
        }
    }
}

const PF_WorldTransformSuite1* worldTransformSuiteTable() { return &kWorldTransformSuite; }

}  // namespace hostsim
