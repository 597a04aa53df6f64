// Output transfer: un-premultiplying walk over surface and frame, scratch pixel, compositing call.
#include "render/pixel_transfer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include <cairo.h>

namespace spanlet {

namespace {

// c × 255 ÷ A truncated equals (c × kReciprocal[A]) >> 16 for every c < A when the factor is
// rounded up (checked over all pairs by the tests). For c ≥ A the product is at least 255 << 16, so
// the clamp still gives 255, and 255 × kReciprocal[1] stays below 2^32. A = 0 and A = 255 get the
// factor 1.0, which leaves the colours unchanged, so every pixel can take the same arithmetic.
constexpr std::array<std::uint32_t, 256> kReciprocal = [] {
    std::array<std::uint32_t, 256> table{};
    table[0] = 1u << 16;
    table[255] = 1u << 16;
    for (std::uint32_t a = 1; a < 255; ++a) table[a] = (255u * 65536u + a - 1) / a;
    return table;
}();

// The word whose bytes in memory are a, r, g, b: the host's PF_Pixel.
constexpr std::uint32_t packHostPixel(std::uint32_t a, std::uint32_t r, std::uint32_t g,
                                      std::uint32_t b) {
    if constexpr (std::endian::native == std::endian::little) {
        return a | (r << 8) | (g << 16) | (b << 24);
    } else {
        return (a << 24) | (r << 16) | (g << 8) | b;
    }
}

constexpr std::uint32_t unpremultiplyChannel(std::uint32_t c, std::uint32_t factor) {
    return std::min<std::uint32_t>(255u, (c * factor) >> 16);
}

inline std::uint32_t convertPixel(std::uint32_t w) {
    const std::uint32_t a = w >> 24;
    const std::uint32_t factor = kReciprocal[a];
    return packHostPixel(a, unpremultiplyChannel((w >> 16) & 255u, factor),
                         unpremultiplyChannel((w >> 8) & 255u, factor),
                         unpremultiplyChannel(w & 255u, factor));
}

// An opaque pixel keeps its colours: only the byte order changes.
constexpr std::uint32_t reorderOpaque(std::uint32_t w) {
    if constexpr (std::endian::native == std::endian::little) {
        return ((w >> 24) & 0xFFu) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    } else {
        return w;
    }
}

// Pixels per block: 64 bytes, one cache line, and wide enough for the compiler to use vectors
// for the run tests and the opaque reorder.
constexpr std::int32_t kBlock = 16;

void convertRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    std::int32_t x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        std::uint32_t in[kBlock];
        std::memcpy(in, src + 4 * static_cast<std::ptrdiff_t>(x), sizeof in);
        std::uint32_t any = 0;
        std::uint32_t all = ~0u;
        for (std::int32_t k = 0; k < kBlock; ++k) {
            any |= in[k];
            all &= in[k];
        }
        std::uint8_t* out = dst + 4 * static_cast<std::ptrdiff_t>(x);
        if (any == 0) {
            std::memset(out, 0, sizeof in);
            continue;
        }
        std::uint32_t res[kBlock];
        if ((all >> 24) == 255u) {
            for (std::int32_t k = 0; k < kBlock; ++k) res[k] = reorderOpaque(in[k]);
        } else {
            for (std::int32_t k = 0; k < kBlock; ++k) res[k] = convertPixel(in[k]);
        }
        std::memcpy(out, res, sizeof res);
    }
    for (; x < width; ++x) {
        std::uint32_t w;
        std::memcpy(&w, src + 4 * static_cast<std::ptrdiff_t>(x), 4);
        const std::uint32_t v = convertPixel(w);
        std::memcpy(dst + 4 * static_cast<std::ptrdiff_t>(x), &v, 4);
    }
}

}  // namespace

void unpremultiplyFrame(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* dst,
                        std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height) {
    for (std::int32_t y = 0; y < height; ++y) {
        convertRow(src + y * stride, dst + y * rowbytes, width);
    }
}

void ScratchPixel::acquire(const PF_HandleSuite2* suite) {
    release();
    if (!suite || !suite->host_new_handle || !suite->host_dispose_handle) return;
    suite_ = suite;
    handle_ = suite->host_new_handle(4);
    if (!handle_) return;
    void* locked = suite->host_lock_handle ? suite->host_lock_handle(handle_) : nullptr;
    if (!locked) return;
    locked_ = true;
    bytes_ = static_cast<std::uint8_t*>(locked);
}

void ScratchPixel::release() {
    if (handle_) {
        if (locked_ && suite_->host_unlock_handle) suite_->host_unlock_handle(handle_);
        suite_->host_dispose_handle(handle_);
    }
    suite_ = nullptr;
    handle_ = nullptr;
    locked_ = false;
    bytes_ = local_;
}

PF_Err transferOutput(SuiteCache& suites, PF_InData* in_data, PF_ParamDef* const params[],
                      PF_LayerDef* output, const myParams& p, ScratchPixel& scratch) {
    scratch.acquire(suites.get<PF_HandleSuite2>(kPFHandleSuite, kPFHandleSuiteVersion2));
    const std::uint8_t* data = cairo_image_surface_get_data(p.surface);
    const std::ptrdiff_t stride = cairo_image_surface_get_stride(p.surface);
    PF_Pixel8* base = nullptr;
    // Its code is not consulted: the base it hands back is what counts.
    in_data->utils->get_pixel_data8(output, nullptr, &base);

    const std::int32_t width = output->width;
    const std::int32_t height = output->height;
    if (width > 0 && height > 0) {
        // Writing through a null base, or copying from no data, would crash or leave a frame
        // that is not the drawing; the host hears of it instead.
        if (!data || !base) return PF_Err_INTERNAL_STRUCT_DAMAGED;
        auto* dst = reinterpret_cast<std::uint8_t*>(base);
        unpremultiplyFrame(data, stride, dst, output->rowbytes, width, height);
        // The scratch ends as a pixel-by-pixel walk leaves it: holding the last pixel stored.
        std::memcpy(scratch.bytes(),
                    dst + static_cast<std::ptrdiff_t>(height - 1) * output->rowbytes +
                        4 * static_cast<std::ptrdiff_t>(width - 1),
                    4);
    }

    if (!p.compositeOverOriginal) return PF_Err_NONE;
    const auto* transform =
        suites.get<PF_WorldTransformSuite1>(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1);
    if (!transform->transfer_rect) return PF_Err_BAD_CALLBACK_PARAM;
    const PF_CompositeMode mode{PF_Xfer_BEHIND, 0, 255, false, 0};
    return transform->transfer_rect(in_data->effect_ref, in_data->quality, 0, in_data->field,
                                    &in_data->extent_hint, &params[0]->u.ld, &mode, nullptr, 0, 0,
                                    output);
}

}  // namespace spanlet
