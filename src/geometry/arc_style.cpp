// Arc style: the Arc branch of the render driver, the elbow builders drawArc and drawTrimmedArc.
#include "geometry/arc_style.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "geometry/cubic.h"
#include "geometry/float_matrix.h"
#include "geometry/param_index.h"
#include "geometry/trim_paths.h"

namespace spanlet {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// The elbow's end points and span: A = start, D = end, span = D - A.
void placeEnds(myParams* p) {
    p->arcStart = p->start;
    p->arcEnd = p->end;
    p->span = A_FloatPoint{p->end.x - p->start.x, p->end.y - p->start.y};
}

// Signed radius and handle lengths, sized from the spacing between neighbouring lines so that
// nested elbows of a fan never cross. n is the full count of additional lines.
void sizeCorner(myParams* p, std::int32_t n) {
    const A_FloatPoint a = p->arcStart;
    const A_FloatPoint d = p->arcEnd;
    const double dx = p->span.x;
    const double dy = p->span.y;
    A_FloatPoint spacing{dx, dy};
    if (n > 0) {
        const double lines = static_cast<double>(n) + 1.0;
        if (p->bezierAxis == kAxisX) spacing = A_FloatPoint{dx / lines, dy};
        if (p->bezierAxis == kAxisY) spacing = A_FloatPoint{dx, dy / lines};
        p->arcSpan = spacing;
    }
    const double sx = std::fabs(spacing.x);
    const double sy = std::fabs(spacing.y);
    const double r = p->curvature * (sx >= sy ? sy : sx);
    if (p->bezierAxis == kAxisX) {
        p->radiusX = a.x >= d.x ? -r : r;
        p->radiusY = d.y >= a.y ? -r : r;
    } else {
        p->radiusX = d.x >= a.x ? -r : r;
        p->radiusY = a.y >= d.y ? -r : r;
    }
    p->handleX = kQuarterCircleKappa * p->radiusX;
    p->handleY = kQuarterCircleKappa * p->radiusY;
}

// The four inner points from A, D, the span and the kept radius: first leg along the axis, the
// corner around (B.x, C.y) for axis X or (C.x, B.y) for axis Y, second leg into D.
void placeCorner(myParams* p) {
    const A_FloatPoint a = p->arcStart;
    const A_FloatPoint d = p->arcEnd;
    const double dx = p->span.x;
    const double dy = p->span.y;
    if (p->bezierAxis == kAxisX) {
        const double bx = a.x + dx - p->radiusX;
        const double cy = d.y - (dy + p->radiusY);
        p->arcCorner1 = A_FloatPoint{bx, a.y};
        p->arcControl1 = A_FloatPoint{bx + p->handleX, a.y};
        p->arcCorner2 = A_FloatPoint{d.x, cy};
        p->arcControl2 = A_FloatPoint{d.x, cy + p->handleY};
    } else {
        const double by = a.y + dy - p->radiusY;
        const double cx = d.x - (dx + p->radiusX);
        p->arcCorner1 = A_FloatPoint{a.x, by};
        p->arcControl1 = A_FloatPoint{a.x, by + p->handleY};
        p->arcCorner2 = A_FloatPoint{cx, d.y};
        p->arcControl2 = A_FloatPoint{cx + p->handleX, d.y};
    }
}

void appendWholeElbow(const myParams* p) {
    cairo_move_to(p->cr, p->arcStart.x, p->arcStart.y);
    cairo_line_to(p->cr, p->arcCorner1.x, p->arcCorner1.y);
    cairo_curve_to(p->cr, p->arcControl1.x, p->arcControl1.y, p->arcControl2.x, p->arcControl2.y,
                   p->arcCorner2.x, p->arcCorner2.y);
    cairo_line_to(p->cr, p->arcEnd.x, p->arcEnd.y);
}

// Reflection about the line through A perpendicular to the axis, as a chain of row-vector matrices.
A_FloatPoint mirrored(A_FloatPoint point, std::int32_t axis, A_FloatPoint a) {
    PF_FloatMatrix m = identityMatrix();
    const PF_FloatMatrix toPoint = translationMatrix(point.x, point.y);
    CCU_ConcatMatrix(&toPoint, &m);
    if (axis == kAxisX) {
        const PF_FloatMatrix there = translationMatrix(-a.x, 0.0);
        const PF_FloatMatrix flip = scaleMatrix(-1.0, 1.0);
        const PF_FloatMatrix back = translationMatrix(a.x, 0.0);
        CCU_ConcatMatrix(&there, &m);
        CCU_ConcatMatrix(&flip, &m);
        CCU_ConcatMatrix(&back, &m);
    } else if (axis == kAxisY) {
        const PF_FloatMatrix there = translationMatrix(0.0, -a.y);
        const PF_FloatMatrix flip = scaleMatrix(1.0, -1.0);
        const PF_FloatMatrix back = translationMatrix(0.0, a.y);
        CCU_ConcatMatrix(&there, &m);
        CCU_ConcatMatrix(&flip, &m);
        CCU_ConcatMatrix(&back, &m);
    }
    return imageOfOrigin(m);
}

void mirrorElbow(myParams* p) {
    A_FloatPoint* const points[6] = {&p->arcStart,    &p->arcCorner1, &p->arcControl1,
                                     &p->arcControl2, &p->arcCorner2, &p->arcEnd};
    // The mirror line goes through A, so A is taken before any point is overwritten.
    const A_FloatPoint a = p->arcStart;
    std::array<A_FloatPoint, 6> images{};
    for (std::size_t i = 0; i < images.size(); ++i) images[i] = mirrored(*points[i], p->bezierAxis, a);
    for (std::size_t i = 0; i < images.size(); ++i) *points[i] = images[i];
}

const A_FloatPoint& intervalAt(const myParams* p, std::int64_t index) {
    // A negative index converts to a huge one and fails the bounds test like any other.
    return p->intervals.at(static_cast<std::size_t>(index));
}

void appendMiddleLine(myParams* p, PF_ParamDef* const params[]) {
    // The fan loop has shifted End; the record goes back to the controls' own points, as after
    // the Line fan.
    p->start = pointFromParam(params[kParamStart]);
    p->end = pointFromParam(params[kParamEnd]);
    const A_FloatPoint s = p->start;
    const A_FloatPoint e = p->end;
    const bool axisX = p->bezierAxis == kAxisX;
    // Axis X: the degenerate elbow whose end lies straight below or above Start.
    if (!p->trimEnable) {
        cairo_move_to(p->cr, s.x, s.y);
        if (axisX) {
            cairo_line_to(p->cr, s.x, e.y);
        } else {
            cairo_line_to(p->cr, e.x, s.y);
        }
        return;
    }
    const A_FloatPoint interval = intervalAt(p, p->lineCount / 2);
    if (!(interval.x < interval.y)) return;
    const double length = axisX ? e.y - s.y : e.x - s.x;
    const double lead = interval.x * length;
    const double run = (interval.y - interval.x) * length;
    // Summed from Start outwards, (Start + lead) + run: regrouping the sum rounds differently.
    const double from = (axisX ? s.y : s.x) + lead;
    const double to = from + run;
    if (axisX) {
        cairo_move_to(p->cr, s.x, from);
        cairo_line_to(p->cr, s.x, to);
    } else {
        cairo_move_to(p->cr, from, s.y);
        cairo_line_to(p->cr, to, s.y);
    }
}

}  // namespace

double limitedCurvature(double curvature) {
    double c = clampFloat(curvature);
    if (c > 0.99) c = 0.999;
    if (!(c >= 0.01)) c = 0.01;
    return c;
}

void arcBranch(myParams* p, PF_ParamDef* const params[]) {
    // The Bezier Axis popup offers X and Y only; another value would leave the corner unplaced, so
    // nothing is drawn. The limited curvature and the intervals do not depend on the axis and are
    // still written, as in the Pipe style.
    p->curvature = limitedCurvature(p->curvature);
    if (p->bezierAxis != kAxisX && p->bezierAxis != kAxisY) {
        if (p->trimEnable) trimPaths(p);
        return;
    }
    const bool axisX = p->bezierAxis == kAxisX;
    const std::int32_t n = limitedAdditionalLines(p->additionalLines);

    placeEnds(p);
    sizeCorner(p, n);
    placeCorner(p);

    if (p->trimEnable) trimPaths(p);
    drawArc(p);

    if (n > 0) {
        // Unlike the Line style the fan spreads along the axis: the first legs get shorter.
        double step = axisX ? p->span.x : p->span.y;
        std::int32_t passes = n;
        if (p->symmetrical) {
            // Every drawArc call also draws the mirror image, so half the passes cover the fan.
            step *= 2.0;
            p->arcLineTotal = n + 1;
            p->additionalLines = n / 2;
            passes = n / 2;
        }
        step /= static_cast<double>(n) + 1.0;
        for (std::int32_t i = 0; i < passes; ++i) {
            if (axisX) {
                p->end.x -= step;
            } else {
                p->end.y -= step;
            }
            placeEnds(p);
            placeCorner(p);
            drawArc(p);
        }
    }

    // An odd count of additional lines leaves one line on the mirror axis itself. Without
    // additional lines arcLineTotal is 0, which must not count as even.
    if (p->symmetrical && n > 0 && p->arcLineTotal % 2 == 0) appendMiddleLine(p, params);
}

void drawArc(myParams* p) {
    if (p->trimEnable) {
        const A_FloatPoint interval = intervalAt(p, p->lineIndex);
        drawTrimmedArc(p, interval.x, interval.y);
        p->lineIndex += 1;
    } else {
        appendWholeElbow(p);
    }

    if (!p->symmetrical) return;
    mirrorElbow(p);
    if (p->trimEnable) {
        // Mirrored copies take their intervals from the back of the list.
        const A_FloatPoint interval =
            intervalAt(p, static_cast<std::int64_t>(p->lineCount) - 1 - p->mirrorIndex);
        drawTrimmedArc(p, interval.x, interval.y);
        p->mirrorIndex += 1;
    } else {
        appendWholeElbow(p);
    }
}

void drawTrimmedArc(myParams* p, double t0, double t1) {
    // Written as "not below" so that a NaN interval draws nothing, like an empty one.
    if (!(t0 < t1)) return;
    const bool axisX = p->bezierAxis == kAxisX;
    const A_FloatPoint a = p->arcStart;
    const A_FloatPoint b = p->arcCorner1;
    const A_FloatPoint c = p->arcCorner2;
    const A_FloatPoint d = p->arcEnd;
    const double l1 = axisX ? std::fabs(a.x - b.x) : std::fabs(a.y - b.y);
    const double l2 = axisX ? std::fabs(d.y - c.y) : std::fabs(d.x - c.x);
    const double r = axisX ? std::fabs(p->radiusX) : std::fabs(p->radiusY);

    const double la = kTwoPi * r * 0.25;
    const double total = l2 + l1 + la;
    const double f1 = l1 / total;
    const double fa = la / total;
    const double fe = f1 + fa;
    const double s0 = total * t0;

    // With a zero total every fraction is NaN and every section test below fails: nothing is drawn.
    bool started = false;
    if (t0 < f1) {
        const double len = clampFloat((t1 - t0) / f1) * l1;
        const double seg = s0 + len > l1 ? l1 - s0 : len;
        if (axisX) {
            const double sigma = d.x < a.x ? -1.0 : 1.0;
            cairo_move_to(p->cr, a.x + sigma * s0, a.y);
            cairo_line_to(p->cr, a.x + sigma * s0 + sigma * seg, b.y);
        } else {
            const double sigma = c.y < a.y ? -1.0 : 1.0;
            cairo_move_to(p->cr, a.x, a.y + sigma * s0);
            cairo_line_to(p->cr, b.x, a.y + sigma * s0 + sigma * seg);
        }
        started = true;
    }

    bool cornerDrawn = false;
    if (t1 > f1 && l1 + la > s0) {
        double coefficients[8];
        calcCubicParameters(b.x, b.y, p->arcControl1.x, p->arcControl1.y, p->arcControl2.x, p->arcControl2.y,
                            c.x, c.y, coefficients);
        // Inside the corner a length fraction maps linearly onto the cubic's parameter.
        const double u0 = clampFloat((t0 - f1) / fa);
        const double u1 = clampFloat((t1 - f1) / fa);
        const CubicPieces pieces = splitCubicAtT(coefficients, u0, u1);
        const curveCoords& visible = pieces.at(1);
        if (!started) cairo_move_to(p->cr, visible.p[0].x, visible.p[0].y);
        cairo_curve_to(p->cr, visible.p[1].x, visible.p[1].y, visible.p[2].x, visible.p[2].y, visible.p[3].x,
                       visible.p[3].y);
        cornerDrawn = true;
    }

    if (t1 >= fe) {
        const double s2 = t0 > fe ? (t0 - fe) * total : 0.0;
        const double e2 = l2 - (1.0 - t1) * total;
        if (axisX) {
            const double sigma = d.y < a.y ? -1.0 : 1.0;
            if (!cornerDrawn) cairo_move_to(p->cr, c.x, c.y + sigma * s2);
            cairo_line_to(p->cr, d.x, c.y + sigma * e2);
        } else {
            const double sigma = d.x < a.x ? -1.0 : 1.0;
            if (!cornerDrawn) cairo_move_to(p->cr, c.x + sigma * s2, c.y);
            cairo_line_to(p->cr, c.x + sigma * e2, d.y);
        }
    }
}

}  // namespace spanlet
