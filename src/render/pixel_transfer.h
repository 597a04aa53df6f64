// Output transfer: the premultiplied cairo surface into the host's straight-alpha frame, then compositing.
#pragma once

#include <cairo.h>

#include <cstddef>
#include <cstdint>

#include "geometry/curve_record.h"
#include "geometry/path_record.h"
#include "pf_effect.h"
#include "support/host_handle.h"
#include "support/status.h"
#include "support/suite_cache.h"

namespace spanlet {

// A half-open rectangle of pixels inside the frame: left <= x < right, top <= y < bottom.
struct PixelBox {
    std::int32_t left, top, right, bottom;
};

// The pixels of a width × height frame that the frame's strokes can paint, worked out from the
// path record and the settled widths: the bounds of every point widened by the farthest a join
// or cap can reach, and a pixel for antialiasing. Empty when no list holds a point; the whole
// frame when the bounds cannot be trusted (non-finite, or so far out that cairo's fixed-point
// coordinates could wrap).
PixelBox paintableArea(const PathRecord& paths, const myParams& p, std::int32_t width, std::int32_t height);

// Un-premultiplies height rows of width native-order ARGB32 words (rows stride bytes apart) into
// 8-bit A, R, G, B bytes with straight alpha (rows rowbytes apart). Each colour becomes
// c × 255 ÷ A truncated and clamped at 255; A = 0 and A = 255 leave the colours as they are.
// Rows of the destination beyond width × 4 bytes are not touched.
void unpremultiplyFrame(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* dst,
                        std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height);
// The same where only the pixels inside drawn can be other than transparent black: the rest of the
// destination is cleared without reading the source.
void unpremultiplyFrame(const std::uint8_t* src, std::ptrdiff_t stride, std::uint8_t* dst,
                        std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height, PixelBox drawn);

// The four-byte scratch pixel of the walk: a locked host handle when the host gives one, otherwise a
// local buffer. release() (or the destructor) unlocks and disposes of the handle; the driver runs
// it after the cairo objects are gone.
class ScratchPixel {
public:
    void acquire(const PF_HandleSuite2* suite);
    void release();
    std::uint8_t* bytes() { return bytes_; }
    bool fromHost() const { return bytes_ != local_; }

private:
    MemoryHandle handle_;
    // Declared after the handle, so the lock is given up before the handle is disposed of.
    MemoryHandle lock_;
    std::uint8_t local_[4] = {};
    std::uint8_t* bytes_ = local_;
};

// Un-premultiplies, where they lie, the native-order ARGB32 words cairo drew into the rows of frame
// inside drawn, by the rule of unpremultiplyFrame. Everything outside drawn must already be
// transparent black, as clearSurface left it before drawing; it is not touched.
void unpremultiplyInPlace(std::uint8_t* frame, std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height,
                          PixelBox drawn);

// Zeroes width × 4 bytes of each of height rows; row padding is not touched.
void clearFrame(std::uint8_t* frame, std::ptrdiff_t rowbytes, std::int32_t width, std::int32_t height);

// Clears a surface made on memory of the host's to transparent black through cairo, which then
// treats it as it treats a surface it allocated itself: known to be clear, so that the first stroke
// takes the same path and gives the same bytes (onto memory it cannot vouch for, cairo composites
// differently and rounds some edge pixels the other way). Row padding is not touched. False when
// cairo could not, for want of memory.
bool clearSurface(cairo_surface_t* surface);

// True when the output's rows can serve as the rows of a cairo ARGB32 image surface: a frame with
// pixels, a pixel base and a row size in whole 32-bit words, rows at least cairo's own row size.
bool canDrawInPlace(const PF_LayerDef& output, const PF_Pixel8* base);

// The scratch pixel locked for the walk, then the output's pixel base from the host into base
// (null when it gives none). Fetched before the surface is made, so that cairo can draw into the
// output itself. Fails only when the handle suite is refused.
Status acquireOutput(SuiteCache& suites, PF_InData* in_data, PF_LayerDef* output, ScratchPixel& scratch,
                     PF_Pixel8*& base);

// Moves the drawn surface into the output at base and, with compositeOverOriginal, puts the
// input layer behind it through the host's world-transform service, whose code is the
// result. A surface drawn at base itself is converted where it lies; any other is walked into the
// output. drawn is the frame's paintableArea. A frame with pixels but no
// surface data or no pixel base gives 512 and writes nothing.
Status transferOutput(SuiteCache& suites, PF_InData* in_data, const PF_LayerDef& input, PF_LayerDef* output,
                      cairo_surface_t* surface, const myParams& p, PF_Pixel8* base, PixelBox drawn,
                      ScratchPixel& scratch);

}  // namespace spanlet
