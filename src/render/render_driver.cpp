// The render driver: owns the order of the drawing steps and the lifetime of every object made for the frame.
#include "render/render_driver.h"

#include <cairo.h>

#include "geometry/curve_record.h"
#include "geometry/frame_paths.h"
#include "render/cairo_object.h"
#include "render/path_replay.h"
#include "render/pixel_transfer.h"
#include "render/stroke_style.h"

namespace spanlet {

namespace {

// cairo hands back an error surface without pixels when it cannot make one (too large, out of
// memory); a frame with pixels needs pixel data to copy.
bool surfaceUsable(cairo_surface_t* surface, const PF_LayerDef* output) {
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) return false;
    const bool empty = output->width == 0 || output->height == 0;
    return empty || cairo_image_surface_get_data(surface) != nullptr;
}

// cairo's image surfaces stop at 32767 pixels a side.
constexpr std::int32_t kCairoMaxSide = 32767;

bool contextUsable(cairo_t* cr) { return cr && cairo_status(cr) == CAIRO_STATUS_SUCCESS; }

// cairo notes running out of memory in the context or the surface and stops drawing there. Other
// error states are the frame's own (an all-zero dash paints nothing) and stay as they are.
bool ranOutOfMemory(cairo_t* cr, cairo_t* handles, cairo_surface_t* surface) {
    return cairo_status(cr) == CAIRO_STATUS_NO_MEMORY ||
           (handles && cairo_status(handles) == CAIRO_STATUS_NO_MEMORY) ||
           cairo_surface_status(surface) == CAIRO_STATUS_NO_MEMORY;
}

}  // namespace

Status drawFrame(SuiteCache& suites, PF_InData* in_data, const myParams& p, const PF_LayerDef& input,
                 PF_LayerDef* output) {
    in_data->utils->fill(in_data->effect_ref, nullptr, nullptr, output);

    // Declared first so that it is released last, after the cairo objects: the host sees its
    // handle unlocked and disposed only once nothing can draw into the frame any more.
    ScratchPixel scratch;
    // Declared in reverse order of their destruction: the main context, the surface, then the
    // handles context go, as the fault sweep's cairo counts expect.
    CairoContext handles;
    CairoSurface surface;
    CairoContext cr;
    // Refused here, before the host is asked for the output, as cairo would refuse it.
    if (output->width > kCairoMaxSide || output->height > kCairoMaxSide) {
        return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    PF_Pixel8* base = nullptr;
    SPANLET_TRY(acquireOutput(suites, in_data, output, scratch, base));
    if (output->width > 0 && output->height > 0 && !base) return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED);
    // Drawn straight into the output where its rows allow: no surface of the frame's size to
    // allocate and clear, and the transfer converts only what the strokes can reach. The bytes
    // are those a surface of cairo's own gives; other row layouts still get one.
    const bool inPlace = canDrawInPlace(*output, base);
    surface.reset(inPlace ? cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(base),
                                                                CAIRO_FORMAT_ARGB32, output->width, output->height,
                                                                output->rowbytes)
                          : cairo_image_surface_create(CAIRO_FORMAT_ARGB32, output->width, output->height));
    if (!surfaceUsable(surface.get(), output)) return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED);
    // cairo draws onto transparent black, whatever the host's fill left there.
    if (inPlace && !clearSurface(surface.get())) return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED);
    cr.reset(cairo_create(surface.get()));
    if (p.handlesEnable) handles.reset(cairo_create(surface.get()));
    // Only memory can make these fail; a context that cannot draw would pass off an empty frame
    // as the drawing.
    if (!contextUsable(cr.get()) || (p.handlesEnable && !contextUsable(handles.get()))) {
        return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    styleNewContexts(cr.get(), handles.get(), p);

    const PathRecord paths = buildPaths(p);
    replayPath(cr.get(), paths.strokes);
    if (handles) replayPath(handles.get(), paths.handles);
    // The walk clears what no stroke can reach without reading it.
    const PixelBox drawn = paintableArea(paths, p, output->width, output->height);
    strokeFrame(cr.get(), handles.get(), p);
    // A frame that lost part of its drawing must neither pass for the drawing nor stay half drawn
    // in the output.
    if (ranOutOfMemory(cr.get(), handles.get(), surface.get())) {
        if (inPlace) clearFrame(reinterpret_cast<std::uint8_t*>(base), output->rowbytes, output->width, output->height);
        return hostFailure(PF_Err_INTERNAL_STRUCT_DAMAGED);
    }
    return transferOutput(suites, in_data, input, output, surface.get(), p, base, drawn, scratch);
}

}  // namespace spanlet
