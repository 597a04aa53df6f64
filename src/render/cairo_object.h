// The one guard for cairo objects: a unique_ptr that destroys a context, surface or pattern with cairo's own call.
#pragma once

#include <cairo.h>

#include <memory>

namespace spanlet {

template <class Object, void (*Destroy)(Object*)>
struct CairoDestroy {
    void operator()(Object* object) const { Destroy(object); }
};

using CairoContext = std::unique_ptr<cairo_t, CairoDestroy<cairo_t, cairo_destroy>>;
using CairoSurface = std::unique_ptr<cairo_surface_t, CairoDestroy<cairo_surface_t, cairo_surface_destroy>>;
using CairoPattern = std::unique_ptr<cairo_pattern_t, CairoDestroy<cairo_pattern_t, cairo_pattern_destroy>>;

}  // namespace spanlet
