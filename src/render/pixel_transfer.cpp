// Output transfer: un-premultiplying walk over surface and frame, scratch pixel, compositing call.
#include "render/pixel_transfer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <cairo.h>

#include "render/cairo_object.h"
#include "render/path_replay.h"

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

// Four pixels side by side. The vector extension of GCC and Clang maps to SSE2 on x86-64 and to NEON
// on arm64, so the run tests and the opaque reorder use vectors on both without target intrinsics.
using Lanes = std::uint32_t __attribute__((vector_size(16)));
using Pairs = std::uint64_t __attribute__((vector_size(16)));

inline Lanes loadLanes(const std::uint8_t* in) {
    Lanes v;
    std::memcpy(&v, in, sizeof v);
    return v;
}

// An opaque pixel keeps its colours: only the byte order changes.
inline Lanes reorderOpaque(Lanes w) {
    if constexpr (std::endian::native == std::endian::little) {
        return ((w >> 24) & 0xFFu) | ((w >> 8) & 0xFF00u) | ((w << 8) & 0xFF0000u) | (w << 24);
    } else {
        return w;
    }
}

// Pixels per block: 64 bytes, one cache line.
constexpr std::int32_t kBlock = 16;
constexpr std::int32_t kLanesPerBlock = kBlock / 4;
constexpr std::uint64_t kAlphaBits = 0xFF000000FF000000ull;

void convertPixels(const std::uint8_t* src, std::uint8_t* dst, std::int32_t count) {
    for (std::int32_t x = 0; x < count; ++x) {
        std::uint32_t w;
        std::memcpy(&w, src + 4 * static_cast<std::ptrdiff_t>(x), 4);
        const std::uint32_t v = convertPixel(w);
        std::memcpy(dst + 4 * static_cast<std::ptrdiff_t>(x), &v, 4);
    }
}

// A block that holds something: opaque blocks only change byte order, the rest take the
// per-pixel arithmetic. Kept out of line so that the transparent-run loop stays small.
[[gnu::noinline]] void convertBlock(const std::uint8_t* in, std::uint8_t* out) {
    const Lanes v[kLanesPerBlock] = {loadLanes(in), loadLanes(in + 16), loadLanes(in + 32), loadLanes(in + 48)};
    const Pairs all = reinterpret_cast<Pairs>((v[0] & v[1]) & (v[2] & v[3]));
    if ((all[0] & all[1] & kAlphaBits) == kAlphaBits) {
        for (std::int32_t k = 0; k < kLanesPerBlock; ++k) {
            const Lanes reordered = reorderOpaque(v[k]);
            std::memcpy(out + 16 * k, &reordered, sizeof reordered);
        }
        return;
    }
    convertPixels(in, out, kBlock);
}

bool blockIsZero(const std::uint8_t* in) {
    const Pairs any = reinterpret_cast<Pairs>((loadLanes(in) | loadLanes(in + 16)) |
                                              (loadLanes(in + 32) | loadLanes(in + 48)));
    return (any[0] | any[1]) == 0;
}

// Transparent blocks are the bulk of a frame and opaque ones the inside of every line; only the
// blocks that mix them (edges, partial opacity) take the per-pixel arithmetic. In place (src and dst
// the same) a transparent block already is what it becomes, and is only read.
template <bool kInPlace>
void convertRow(const std::uint8_t* src, std::uint8_t* dst, std::int32_t width) {
    std::int32_t x = 0;
    for (; x + kBlock <= width; x += kBlock) {
        const std::uint8_t* in = src + 4 * static_cast<std::ptrdiff_t>(x);
        std::uint8_t* out = dst + 4 * static_cast<std::ptrdiff_t>(x);
        if (blockIsZero(in)) {
            if constexpr (!kInPlace) std::memset(out, 0, 4 * kBlock);
        } else {
            convertBlock(in, out);
        }
    }
    convertPixels(src + 4 * static_cast<std::ptrdiff_t>(x), dst + 4 * static_cast<std::ptrdiff_t>(x),
                  width - x);
}

void clearRows(std::uint8_t* dst, std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t rows) {
    if (rows <= 0 || width <= 0) return;
    const std::size_t row = 4 * static_cast<std::size_t>(width);
    // Rows with no padding between them are one stretch of memory.
    if (rowbytes == static_cast<std::ptrdiff_t>(row)) {
        std::memset(dst, 0, row * static_cast<std::size_t>(rows));
        return;
    }
    for (std::int32_t y = 0; y < rows; ++y) std::memset(dst + y * rowbytes, 0, row);
}

// The part of box inside a width × height frame; an empty one has no rows either.
PixelBox insideFrame(PixelBox box, std::int32_t width, std::int32_t height) {
    box.left = std::clamp(box.left, 0, width);
    box.right = std::clamp(box.right, box.left, width);
    box.top = std::clamp(box.top, 0, height);
    box.bottom = std::clamp(box.bottom, box.top, height);
    if (box.left == box.right) box.bottom = box.top;
    return box;
}

// cairo keeps coordinates in 24.8 fixed point; a stroke whose outline comes near 2^23 can wrap
// around, so beyond this its path bounds say nothing about where it paints.
constexpr double kTrustedReach = 4194304.0;  // 2^22

// cairo's default miter limit; the module never sets another.
constexpr double kMiterLimit = 10.0;

}  // namespace

PixelBox paintableArea(const PathRecord& paths, const myParams& p, std::int32_t width, std::int32_t height) {
    const PixelBox full{0, 0, width, height};
    double x1 = HUGE_VAL, y1 = HUGE_VAL, x2 = -HUGE_VAL, y2 = -HUGE_VAL;
    // False when this list's reach cannot be bounded.
    auto add = [&](const PathList& path, double lineWidth) {
        PathBounds b;
        if (!boundsOf(path, b)) return true;
        if (!std::isfinite(lineWidth)) return false;
        // A miter join reaches out to half the width times the miter limit, a square cap half
        // the width times sqrt(2), a round cap half the width. One pixel more for antialiasing
        // and one for the flattening tolerance and cairo's rounding to its fixed point.
        const double reach = std::max(kMiterLimit, std::sqrt(2.0)) * 0.5 * std::max(lineWidth, 0.0) + 2.0;
        x1 = std::min(x1, b.x1 - reach);
        y1 = std::min(y1, b.y1 - reach);
        x2 = std::max(x2, b.x2 + reach);
        y2 = std::max(y2, b.y2 + reach);
        // NaN bounds: std::min and std::max keep the other side, so they are caught here.
        return std::isfinite(b.x1) && std::isfinite(b.y1) && std::isfinite(b.x2) && std::isfinite(b.y2);
    };
    // The outer stroke, where there is one, is the widest stroke of the main context.
    double mainWidth = p.lineWidth;
    if (p.strokeEnable && p.strokeWidth > 0) mainWidth = std::max(mainWidth, p.strokeWidth + p.lineWidth);
    if (!add(paths.strokes, mainWidth)) return full;
    if (p.handlesEnable && !add(paths.handles, p.handlesWidth)) return full;
    if (x1 > x2 || y1 > y2) return PixelBox{0, 0, 0, 0};
    for (double v : {x1, y1, x2, y2}) {
        if (!std::isfinite(v) || std::fabs(v) > kTrustedReach) return full;
    }
    auto clampTo = [](double v, std::int32_t limit) {
        return static_cast<std::int32_t>(std::clamp(v, 0.0, static_cast<double>(limit)));
    };
    PixelBox box{clampTo(std::floor(x1), width), clampTo(std::floor(y1), height), clampTo(std::ceil(x2), width),
                 clampTo(std::ceil(y2), height)};
    if (box.left >= box.right || box.top >= box.bottom) return PixelBox{0, 0, 0, 0};
    return box;
}

void unpremultiplyFrame(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* dst,
                        std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height) {
    for (std::int32_t y = 0; y < height; ++y) {
        convertRow<false>(src + y * stride, dst + y * rowbytes, width);
    }
}

void unpremultiplyFrame(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* dst,
                        std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height, PixelBox drawn) {
    if (width <= 0 || height <= 0) return;
    drawn = insideFrame(drawn, width, height);
    clearRows(dst, rowbytes, width, drawn.top);
    for (std::int32_t y = drawn.top; y < drawn.bottom; ++y) {
        std::uint8_t* row = dst + y * rowbytes;
        std::memset(row, 0, 4 * static_cast<std::size_t>(drawn.left));
        convertRow<false>(src + y * stride + 4 * static_cast<std::ptrdiff_t>(drawn.left),
                          row + 4 * static_cast<std::ptrdiff_t>(drawn.left), drawn.right - drawn.left);
        std::memset(row + 4 * static_cast<std::ptrdiff_t>(drawn.right), 0,
                    4 * static_cast<std::size_t>(width - drawn.right));
    }
    clearRows(dst + drawn.bottom * rowbytes, rowbytes, width, height - drawn.bottom);
}

void unpremultiplyInPlace(std::uint8_t* frame, std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height,
                          PixelBox drawn) {
    if (width <= 0 || height <= 0) return;
    drawn = insideFrame(drawn, width, height);
    for (std::int32_t y = drawn.top; y < drawn.bottom; ++y) {
        std::uint8_t* row = frame + y * rowbytes + 4 * static_cast<std::ptrdiff_t>(drawn.left);
        convertRow<true>(row, row, drawn.right - drawn.left);
    }
}

void clearFrame(std::uint8_t* frame, std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height) {
    clearRows(frame, rowbytes, width, height);
}

bool clearSurface(cairo_surface_t* surface) {
    const CairoContext cr(cairo_create(surface));
    cairo_set_operator(cr.get(), CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr.get());
    return cairo_status(cr.get()) == CAIRO_STATUS_SUCCESS;
}

bool canDrawInPlace(const PF_LayerDef& output, const PF_Pixel8* base) {
    if (!base || output.width <= 0 || output.height <= 0) return false;
    // cairo takes any row size of at least its own for the width, in steps of four bytes, and
    // pixman reads and writes whole 32-bit words.
    const int minimum = cairo_format_stride_for_width(CAIRO_FORMAT_ARGB32, output.width);
    return minimum > 0 && output.rowbytes >= minimum && output.rowbytes % 4 == 0 &&
           reinterpret_cast<std::uintptr_t>(base) % alignof(std::uint32_t) == 0;
}

void ScratchPixel::acquire(const PF_HandleSuite2* suite) {
    release();
    if (!suite || !suite->host_new_handle || !suite->host_dispose_handle) return;
    handle_.adopt(suite->host_new_handle(4), suite->host_dispose_handle);
    if (!handle_) return;
    void* locked = suite->host_lock_handle ? suite->host_lock_handle(handle_.get()) : nullptr;
    if (!locked) return;
    // A host without an unlock call still gets its handle disposed of.
    lock_.adopt(handle_.get(), suite->host_unlock_handle);
    bytes_ = static_cast<std::uint8_t*>(locked);
}

void ScratchPixel::release() {
    lock_.reset();
    handle_.reset();
    bytes_ = local_;
}

Status acquireOutput(SuiteCache& suites, PF_InData* in_data, PF_LayerDef* output, ScratchPixel& scratch,
                     PF_Pixel8*& base) {
    const PF_HandleSuite2* handles = nullptr;
    SPANLET_TRY(suites.get(kPFHandleSuite, kPFHandleSuiteVersion2, handles));
    scratch.acquire(handles);
    base = nullptr;
    // Its code is not consulted: the base it hands back is what counts.
    in_data->utils->get_pixel_data8(output, nullptr, &base);
    return kOk;
}

Status transferOutput(SuiteCache& suites, PF_InData* in_data, const PF_LayerDef& input, PF_LayerDef* output,
                      cairo_surface_t* surface, const myParams& p, PF_Pixel8* base, PixelBox drawn,
                      ScratchPixel& scratch) {
    const std::uint8_t* data = cairo_image_surface_get_data(surface);
    const std::ptrdiff_t stride = cairo_image_surface_get_stride(surface);
    const std::int32_t width = output->width;
    const std::int32_t height = output->height;
    if (width > 0 && height > 0) {
        // Writing through a null base, or copying from no data, would crash or leave a frame
        // that is not the drawing; the host hears of it instead.
        if (!data || !base) return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED);
        auto* dst = reinterpret_cast<std::uint8_t*>(base);
        if (data == dst) {
            unpremultiplyInPlace(dst, output->rowbytes, width, height, drawn);
        } else {
            unpremultiplyFrame(data, stride, dst, output->rowbytes, width, height, drawn);
        }
        // The scratch ends holding the last pixel stored, as a walk through the scratch pixel by
        // pixel leaves it: a host that inspects its handle sees what it always saw (the transfer
        // tests check the bytes).
        std::memcpy(scratch.bytes(),
                    dst + static_cast<std::ptrdiff_t>(height - 1) * output->rowbytes +
                        4 * static_cast<std::ptrdiff_t>(width - 1),
                    4);
    }

    if (!p.compositeOverOriginal) return kOk;
    const PF_WorldTransformSuite1* transform = nullptr;
    SPANLET_TRY(suites.get(kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1, transform));
    if (!transform->transfer_rect) return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
    const PF_CompositeMode mode{PF_Xfer_BEHIND, 0, 255, false, 0};
    return fromHost(transform->transfer_rect(in_data->effect_ref, in_data->quality, 0, in_data->field,
                                             &in_data->extent_hint, &input, &mode, nullptr, 0, 0, output));
}

}  // namespace spanlet
