// Stroke styling: caps, the outer stroke, the main line's width, dashes and colour or gradient, handles.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <optional>

#include "geometry/curve_record.h"
#include "pf_effect.h"

namespace spanlet {

// The cairo cap for a "Cap Style" value; none outside 1..3, where cairo's default stays.
std::optional<cairo_line_cap_t> capFor(std::int32_t capStyle);

// When the contexts are made: the handles context's width and cap (handles on), then the main cap.
void styleNewContexts(myParams* p);

// Once all paths of the frame are built: the four stages below, in this order. params supplies
// Start and End again for the gradient.
void strokeFrame(myParams* p, PF_ParamDef* const params[]);

// The stages of strokeFrame, named so that each one's effect on the contexts can be checked.
// Projecting caps: strokeWidth no wider than the dash gap, and dashStrokeAdjust.
void adjustForProjectingCaps(myParams* p);
// The outer stroke's dashes and the outer stroke itself, keeping the path.
void strokeOuter(myParams* p);
// The main line's width, dashes and source (colour or a gradient from Start to End).
void setMainStyle(myParams* p, PF_ParamDef* const params[]);
// The main stroke, then the handle lines on top.
void strokeMainAndHandles(myParams* p);

}  // namespace spanlet
