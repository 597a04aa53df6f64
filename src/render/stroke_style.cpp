// Stroke styling: every line of the frame shares one style and is stroked in one pass.
#include "render/stroke_style.h"

#include <cmath>
#include <memory>

#include "geometry/param_index.h"

namespace spanlet {

namespace {

struct PatternDestroy {
    void operator()(cairo_pattern_t* pattern) const { cairo_pattern_destroy(pattern); }
};
using PatternGuard = std::unique_ptr<cairo_pattern_t, PatternDestroy>;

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

void styleNewContexts(myParams* p) {
    if (p->handlesEnable) {
        cairo_set_line_width(p->handlesCr, p->handlesWidth);
        setCap(p->handlesCr, p->capStyle);
    }
    setCap(p->cr, p->capStyle);
}

void adjustForProjectingCaps(myParams* p) {
    if (p->capStyle != kCapProjecting) return;
    // The outer stroke's gaps are shortened by this width; limited to the gap they never go
    // negative, which cairo would refuse.
    if (p->strokeWidth > p->dashGap) p->strokeWidth = p->dashGap;
    p->dashStrokeAdjust = p->strokeWidth;
}

void strokeOuter(myParams* p) {
    if (p->strokeWidth > 0 && p->dashEnable) {
        const double dashes[2] = {p->dashLength + p->dashStrokeAdjust, p->dashGap - p->dashStrokeAdjust};
        cairo_set_dash(p->cr, dashes, 2, p->dashOffset + p->dashStrokeAdjust * 0.5);
    }
    if (p->strokeEnable && p->strokeWidth > 0) {
        cairo_set_line_width(p->cr, p->strokeWidth + p->lineWidth);
        setSource(p->cr, p->strokeColor, p->strokeOpacity * p->opacity);
        cairo_stroke_preserve(p->cr);
    }
}

void setMainStyle(myParams* p, PF_ParamDef* const params[]) {
    cairo_set_line_width(p->cr, p->lineWidth);
    if (p->dashEnable) {
        const double dashes[2] = {p->dashLength, p->dashGap};
        cairo_set_dash(p->cr, dashes, 2, p->dashOffset);
    }
    if (!p->gradientEnable) {
        setSource(p->cr, p->color, p->opacity);
        return;
    }
    // The branches leave shifted points behind; the gradient spans the controls' own points.
    p->start = pointFromParam(params[kParamStart]);
    p->end = pointFromParam(params[kParamEnd]);
    PatternGuard gradient(p->gradientType == kGradientLinear ? createLinear(*p) : createRadial(*p));
    p->gradient = gradient.get();
    addStop(p->gradient, 0.0, p->gradientStartColor, p->gradientStartOpacity * p->opacity);
    addStop(p->gradient, 1.0, p->gradientEndColor, p->gradientEndOpacity * p->opacity);
    cairo_set_source(p->cr, p->gradient);
    // The context holds its own reference from here on.
    gradient.reset();
    p->gradient = nullptr;
}

void strokeMainAndHandles(myParams* p) {
    cairo_stroke(p->cr);
    if (p->handlesEnable) {
        setSource(p->handlesCr, p->handlesColor, p->handlesOpacity);
        cairo_stroke(p->handlesCr);
    }
}

void strokeFrame(myParams* p, PF_ParamDef* const params[]) {
    adjustForProjectingCaps(p);
    strokeOuter(p);
    setMainStyle(p, params);
    strokeMainAndHandles(p);
}

}  // namespace spanlet
