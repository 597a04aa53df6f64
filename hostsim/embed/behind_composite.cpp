// Behind compositing: opaque runs of the drawing skipped, the layer copied under transparent ones,
// the exact formula for the rest.
#include "embed/behind_composite.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "embed/world_fill.h"

namespace hostsim {

namespace {

// A frei0r frame's pixel: the same channels as PF_Pixel, in R, G, B, A order in memory.
struct RgbaPixel {
    A_u_char red, green, blue, alpha;
};

PF_Pixel hostPixel(PF_Pixel p) { return p; }
PF_Pixel hostPixel(RgbaPixel p) { return PF_Pixel{p.alpha, p.red, p.green, p.blue}; }

template <class Pixel>
const Pixel* pixelAt(const PF_EffectWorld& world, A_long x, A_long y) {
    return reinterpret_cast<const Pixel*>(reinterpret_cast<const char*>(world.data) +
                                          std::ptrdiff_t(y) * world.rowbytes) + x;
}

// The word whose alpha byte alone is 255, in each order.
template <class Pixel>
std::uint32_t alphaBits() {
    Pixel p{};
    p.alpha = 255;
    return std::bit_cast<std::uint32_t>(p);
}

// The formula's two ends, which are nearly every pixel of a drawing: an opaque drawing pixel is
// the result as it stands (at any opacity); a transparent one over the layer at full opacity is the
// layer's pixel, or transparent black where the layer has no alpha (the formula's 0, 0, 0, 0).
template <class Src>
void behindOne(PF_Pixel& out, Src layerPixel, A_u_char opacity) {
    const PF_Pixel layer = hostPixel(layerPixel);
    if (out.alpha == 255) return;
    if (out.alpha == 0 && opacity == 255) {
        out = layer.alpha ? layer : PF_Pixel{0, 0, 0, 0};
        return;
    }
    out = behindPixel(out, layer, opacity);
}

// The layer's pixels where the drawing is all transparent at full opacity (transparent black where
// the layer has no alpha), n a multiple of four: a select of four pixels at a time, with the bytes
// of an R, G, B, A layer turned into the host's order on the way.
template <class Src>
void showLayer(PF_Pixel* out, const Src* layer, std::size_t n) {
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(alphaBits<Src>())), zero = _mm_setzero_si128();
    for (std::size_t i = 0; i < n; i += 4) {
        __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(layer + i));
        const __m128i none = _mm_cmpeq_epi32(_mm_and_si128(l, alpha), zero);
        // x86 is little-endian: R, G, B, A bytes are the word a << 24 | b << 16 | g << 8 | r, and
        // the host's A, R, G, B the word rotated left by eight.
        if constexpr (std::is_same_v<Src, RgbaPixel>) l = _mm_or_si128(_mm_slli_epi32(l, 8), _mm_srli_epi32(l, 24));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_andnot_si128(none, l));
    }
#else
    for (std::size_t i = 0; i < n; ++i) out[i] = layer[i].alpha ? hostPixel(layer[i]) : PF_Pixel{0, 0, 0, 0};
#endif
}

enum class Run { Mixed, Opaque, Clear };

// What n drawing pixels (4 or 16) are, from the AND and the OR of their words: every alpha 255,
// every alpha 0, or a mix.
Run runOf(const PF_Pixel* p, std::size_t n) {
    const std::uint32_t kAlpha = alphaBits<PF_Pixel>();
#if defined(__SSE2__)
    const __m128i alpha = _mm_set1_epi32(int(kAlpha));
    __m128i all = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), any = all;
    for (std::size_t i = 4; i < n; i += 4) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i));
        all = _mm_and_si128(all, v);
        any = _mm_or_si128(any, v);
    }
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(all, alpha), alpha)) == 0xFFFF) return Run::Opaque;
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(_mm_and_si128(any, alpha), _mm_setzero_si128())) == 0xFFFF) return Run::Clear;
#else
    std::uint32_t all = ~0u, any = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint32_t v = std::bit_cast<std::uint32_t>(p[i]);
        all &= v;
        any |= v;
    }
    if ((all & kAlpha) == kAlpha) return Run::Opaque;
    if ((any & kAlpha) == 0) return Run::Clear;
#endif
    return Run::Mixed;
}

// Four pixels whose drawing mixes opaque and transparent (or any at partial opacity).
template <class Src>
void behindBlock(PF_Pixel* out, const Src* layer, A_u_char opacity) {
    const Run block = runOf(out, 4);
    if (block == Run::Opaque) return;
    if (block == Run::Clear && opacity == 255) {
        showLayer(out, layer, 4);
        return;
    }
    for (std::size_t i = 0; i < 4; ++i) behindOne(out[i], layer[i], opacity);
}

// A cache line (16 pixels) at a time, then four pixels at a time: a run that is all opaque is
// skipped, one that is all transparent is the layer copied; only four-pixel blocks that mix them
// (the drawing's edges) go pixel by pixel.
template <class Src>
void behindRow(PF_Pixel* out, const Src* layer, std::size_t n, A_u_char opacity) {
    std::size_t x = 0;
    for (std::size_t step : {std::size_t(16), std::size_t(4)}) {
        for (; x + step <= n; x += step) {
            const Run run = runOf(out + x, step);
            if (run == Run::Opaque) continue;
            if (run == Run::Clear && opacity == 255) {
                showLayer(out + x, layer + x, step);
            } else {
                for (std::size_t b = x; b < x + step; b += 4) behindBlock(out + b, layer + b, opacity);
            }
        }
    }
    for (; x < n; ++x) behindOne(out[x], layer[x], opacity);
}

template <class Src>
void compositeRows(const PF_EffectWorld& src, PF_Rect rect, A_u_char opacity, A_long destX, A_long destY,
                   PF_EffectWorld& dst) {
    // Source pixel (x, y) lands on (destX + x - rect.left, destY + y - rect.top); the ranges of x
    // and y that land inside dst are worked out once, in 64 bits so far-off offsets cannot wrap.
    using Wide = long long;
    const Wide shiftX = Wide(destX) - rect.left, shiftY = Wide(destY) - rect.top;
    const Wide left = std::max<Wide>({rect.left, 0, -shiftX});
    const Wide right = std::min<Wide>({rect.right, src.width, Wide(dst.width) - shiftX});
    const Wide top = std::max<Wide>({rect.top, 0, -shiftY});
    const Wide bottom = std::min<Wide>({rect.bottom, src.height, Wide(dst.height) - shiftY});
    if (left >= right) return;
    for (Wide y = top; y < bottom; ++y) {
        auto* out = const_cast<PF_Pixel*>(pixelAt<PF_Pixel>(dst, A_long(left + shiftX), A_long(y + shiftY)));
        behindRow(out, pixelAt<Src>(src, A_long(left), A_long(y)), std::size_t(right - left), opacity);
    }
}

}  // namespace

PF_Pixel behindPixel(PF_Pixel dst, PF_Pixel src, A_u_char opacity) {
    // In units of 1/65025 (255 squared), so nothing is rounded before the final division. The
    // total is at most 255 * 65025 and a numerator below 2^33, so doubles hold both exactly, and
    // their correctly rounded quotient never crosses an integer the true one does not reach (it
    // lies at least 1/(2 * total) from the next integer, far beyond a double's error at 256): the
    // truncated quotient is the exact floor. TransferExactness checks every case against the
    // integer formula.
    const std::uint32_t a = dst.alpha;
    const std::uint32_t s = std::uint32_t(src.alpha) * opacity;
    const std::uint32_t total = a * 65025 + s * (255 - a);
    if (total == 0) return PF_Pixel{0, 0, 0, 0};
    const double wd = double(a) * 65025, ws = double(s) * (255 - a), half = total, twice = 2.0 * total;
    auto channel = [&](A_u_char cd, A_u_char cs) {
        return static_cast<A_u_char>((2.0 * (cd * wd + cs * ws) + half) / twice);
    };
    PF_Pixel out;
    out.alpha = static_cast<A_u_char>((2 * total + 65025) / 130050);
    out.red = channel(dst.red, src.red);
    out.green = channel(dst.green, src.green);
    out.blue = channel(dst.blue, src.blue);
    return out;
}

void compositeBehind(const PF_EffectWorld& src, PixelOrder srcOrder, PF_Rect rect, A_u_char opacity, A_long destX,
                     A_long destY, PF_EffectWorld& dst) {
    if (srcOrder == PixelOrder::Rgba) {
        compositeRows<RgbaPixel>(src, rect, opacity, destX, destY, dst);
    } else {
        compositeRows<PF_Pixel>(src, rect, opacity, destX, destY, dst);
    }
}

PF_Err transferBehind(const PF_Rect* src_rect, const PF_EffectWorld* src_world, PixelOrder srcOrder,
                      const PF_CompositeMode* comp_mode, const PF_MaskWorld* mask_world0, A_long dest_x,
                      A_long dest_y, PF_EffectWorld* dst_world, std::string* problem) {
    if (!comp_mode || !worldUsable(src_world) || !worldUsable(dst_world)) {
        *problem = "transfer_rect: bad effect_ref, compositing mode or world";
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Only what the module asks for is offered; anything else is refused rather than faked.
    if (comp_mode->xfer != PF_Xfer_BEHIND || mask_world0 || comp_mode->rgb_only) {
        *problem = "transfer_rect: only PF_Xfer_BEHIND without mask and rgb_only is offered, got xfer " +
                   std::to_string(comp_mode->xfer);
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    const PF_Rect whole{0, 0, src_world->width, src_world->height};
    compositeBehind(*src_world, srcOrder, src_rect ? *src_rect : whole, comp_mode->opacity, dest_x, dest_y,
                    *dst_world);
    return PF_Err_NONE;
}

}  // namespace hostsim
