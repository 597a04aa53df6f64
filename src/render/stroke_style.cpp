// Stroke styling: every line of the frame shares one style and is stroked in one pass.
#include "render/stroke_style.h"

#include <cmath>

#include "render/cairo_object.h"

namespace spanlet {

namespace {

void setCap(cairo_t* cr, std::int32_t capStyle) {
    if (const auto cap = capFor(capStyle)) cairo_set_line_cap(cr, *cap);
}

// Colours give only red, green and blue; alpha always comes from the opacities.
void setSource(cairo_t* cr, const PF_PixelFloat& c, double alpha) {
    cairo_set_source_rgba(cr, c.red, c.green, c.blue, alpha);
}

void addStop(cairo_pattern_t* pattern, double offset, const PF_PixelFloat& c, double alpha) {
    cairo_pattern_add_color_stop_rgba(pattern, offset, c.red, c.green, c.blue, alpha);
}

// A line gradient from Start along one axis to the level of End. The Line style runs it along its
// Bezier Axis; the elbows of Arc and Pipe leave Start along the axis and arrive across it, so
// there it runs across.
cairo_pattern_t* createLinear(const myParams& p) {
    const bool alongX = (p.mode == kModeLine) == (p.bezierAxis == kAxisX);
    const A_FloatPoint to = alongX ? A_FloatPoint{p.end.x, p.start.y} : A_FloatPoint{p.start.x, p.end.y};
    return cairo_pattern_create_linear(p.start.x, p.start.y, to.x, to.y);
}

// Both circles centred on Start; at Smoothness 100 % the blend reaches twice as far as End.
cairo_pattern_t* createRadial(const myParams& p) {
    const double radius = 2.0 * std::hypot(p.end.x - p.start.x, p.end.y - p.start.y) * p.smoothness;
    return cairo_pattern_create_radial(p.start.x, p.start.y, 0.0, p.start.x, p.start.y, radius);
}

}  // namespace

std::optional<cairo_line_cap_t> capFor(std::int32_t capStyle) {
    switch (capStyle) {
        case kCapButt:
            return CAIRO_LINE_CAP_BUTT;
        case kCapRound:
            return CAIRO_LINE_CAP_ROUND;
        case kCapProjecting:
            return CAIRO_LINE_CAP_SQUARE;
        default:
            return std::nullopt;
    }
}

void styleNewContexts(cairo_t* cr, cairo_t* handles, const myParams& p) {
    if (handles) {
        cairo_set_line_width(handles, p.handlesWidth);
        setCap(handles, p.capStyle);
    }
    setCap(cr, p.capStyle);
}

void strokeOuter(cairo_t* cr, const myParams& p) {
    if (p.strokeWidth > 0 && p.dashEnable) {
        const double dashes[2] = {p.dashLength + p.dashStrokeAdjust, p.dashGap - p.dashStrokeAdjust};
        cairo_set_dash(cr, dashes, 2, p.dashOffset + p.dashStrokeAdjust * 0.5);
    }
    if (p.strokeEnable && p.strokeWidth > 0) {
        cairo_set_line_width(cr, p.strokeWidth + p.lineWidth);
        setSource(cr, p.strokeColor, p.strokeOpacity * p.opacity);
        cairo_stroke_preserve(cr);
    }
}

void setMainStyle(cairo_t* cr, const myParams& p) {
    cairo_set_line_width(cr, p.lineWidth);
    if (p.dashEnable) {
        const double dashes[2] = {p.dashLength, p.dashGap};
        cairo_set_dash(cr, dashes, 2, p.dashOffset);
    }
    if (!p.gradientEnable) {
        setSource(cr, p.color, p.opacity);
        return;
    }
    // The context takes its own reference; the guard gives ours back.
    const CairoPattern gradient(p.gradientType == kGradientLinear ? createLinear(p) : createRadial(p));
    addStop(gradient.get(), 0.0, p.gradientStartColor, p.gradientStartOpacity * p.opacity);
    addStop(gradient.get(), 1.0, p.gradientEndColor, p.gradientEndOpacity * p.opacity);
    cairo_set_source(cr, gradient.get());
}

void strokeMainAndHandles(cairo_t* cr, cairo_t* handles, const myParams& p) {
    cairo_stroke(cr);
    if (handles) {
        setSource(handles, p.handlesColor, p.handlesOpacity);
        cairo_stroke(handles);
    }
}

void strokeFrame(cairo_t* cr, cairo_t* handles, const myParams& p) {
    strokeOuter(cr, p);
    setMainStyle(cr, p);
    strokeMainAndHandles(cr, handles, p);
}

}  // namespace spanlet
