// Stroke styling: caps, the outer stroke, the main line's width, dashes and colour or gradient, handles.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>

#include "geometry/curve_record.h"

namespace spanlet {

// The cairo cap for a "Cap Style" value; none outside 1..3, where cairo's default stays.
std::optional<cairo_line_cap_t> capFor(std::int32_t capStyle);

// When the contexts are made: the handles context's width and cap (handles is null when the
// handles are off), then the main cap.
void styleNewContexts(cairo_t* cr, cairo_t* handles, const myParams& p);

// Once the frame's paths are in the contexts: the three stages below, in this order.
void strokeFrame(cairo_t* cr, cairo_t* handles, const myParams& p);

// The stages of strokeFrame, named so that each one's effect on the contexts can be checked.
// The outer stroke's dashes and the outer stroke itself, keeping the path.
void strokeOuter(cairo_t* cr, const myParams& p);
// The main line's width, dashes and source (colour or a gradient from Start to End).
void setMainStyle(cairo_t* cr, const myParams& p);
// The main stroke, then the handle lines on top.
void strokeMainAndHandles(cairo_t* cr, cairo_t* handles, const myParams& p);

}  // namespace spanlet
