// Line style: the Line branch of the render driver and the one-cubic builder drawLine.
#include "geometry/line_style.h"

#include <cstddef>

#include "geometry/cubic.h"
#include "geometry/param_index.h"
#include "geometry/trim_paths.h"

namespace spanlet {

namespace {

// Below 1 % either way a curvature pulls the handles too little to show; such a line is drawn as
// a straight segment.
bool nearlyZero(double curvature) {
    return -0.01 < curvature && curvature < 0.01;
}

}  // namespace

void buildLineControlPoints(myParams* p) {
    const A_FloatPoint a = p->start;
    const A_FloatPoint d = p->end;
    const A_FloatPoint span = p->lineSpan;
    if (p->bezierAxis == kAxisX) {
        p->control1 = A_FloatPoint{a.x + p->curvature * span.x, a.y};
        p->control2 = A_FloatPoint{d.x - p->curvatureEnd * span.x, d.y};
    } else if (p->bezierAxis == kAxisY) {
        p->control1 = A_FloatPoint{a.x, a.y + p->curvature * span.y};
        p->control2 = A_FloatPoint{d.x, d.y - p->curvatureEnd * span.y};
    }
}

void lineBranch(myParams* p, PF_ParamDef* const params[]) {
    // The Bezier Axis popup offers X and Y only; any other value leaves the frame empty instead of
    // drawing from control points that were never laid out. The intervals do not depend on the
    // axis and are still built, as in the other styles.
    if (p->bezierAxis != kAxisX && p->bezierAxis != kAxisY) {
        if (p->trimEnable) trimPaths(p);
        return;
    }
    const bool axisX = p->bezierAxis == kAxisX;
    const std::int32_t n = limitedAdditionalLines(p->additionalLines);

    p->lineSpan = A_FloatPoint{p->end.x - p->start.x, p->end.y - p->start.y};
    buildLineControlPoints(p);

    if (p->trimEnable) trimPaths(p);
    drawLine(p);

    if (n > 0) {
        // Axis X pulls the handles along x, so the fan spreads along y (and the other way round).
        double step = axisX ? p->span.y : p->span.x;
        if (p->symmetrical) step *= 2.0;
        step /= static_cast<double>(n) + 1.0;
        for (std::int32_t i = 0; i < n; ++i) {
            if (axisX) {
                p->end.y -= step;
                p->control2.y -= step;
            } else {
                p->end.x -= step;
                p->control2.x -= step;
            }
            drawLine(p);
        }
        p->start = pointFromParam(params[kParamStart]);
        p->end = pointFromParam(params[kParamEnd]);
        buildLineControlPoints(p);
    }

    if (p->symmetrical) {
        // The first curve reflected about the axis line through Start.
        if (axisX) {
            p->end.y -= 2.0 * p->span.y;
            p->control2.y = p->end.y;
        } else {
            p->end.x -= 2.0 * p->span.x;
            p->control2.x = p->end.x;
        }
        drawLine(p);
    }
}

void drawLine(myParams* p) {
    const A_FloatPoint s = p->start;
    const A_FloatPoint k1 = p->control1;
    const A_FloatPoint k2 = p->control2;
    const A_FloatPoint e = p->end;

    if (p->trimEnable) {
        const A_FloatPoint interval = p->intervals.at(static_cast<std::size_t>(p->lineIndex));
        const double t0 = interval.x;
        const double t1 = interval.y;
        double coefficients[8];
        calcCubicParameters(s.x, s.y, k1.x, k1.y, k2.x, k2.y, e.x, e.y, coefficients);
        const CubicPieces pieces = splitCubicAtT(coefficients, t0, t1);
        if (t0 < t1) {
            const curveCoords& visible = pieces.at(1);
            cairo_move_to(p->cr, visible.p[0].x, visible.p[0].y);
            cairo_curve_to(p->cr, visible.p[1].x, visible.p[1].y, visible.p[2].x, visible.p[2].y,
                           visible.p[3].x, visible.p[3].y);
        }
    } else {
        cairo_move_to(p->cr, s.x, s.y);
        const bool straight = p->uniformCurvature ? nearlyZero(p->curvature)
                                                  : nearlyZero(p->curvature) && nearlyZero(p->curvatureEnd);
        if (straight) {
            cairo_line_to(p->cr, e.x, e.y);
        } else {
            cairo_curve_to(p->cr, k1.x, k1.y, k2.x, k2.y, e.x, e.y);
        }
    }

    // The handles always show the whole, untrimmed cubic, also for a straight or an empty line.
    if (p->handlesEnable && p->handlesCr != nullptr) {
        cairo_move_to(p->handlesCr, s.x, s.y);
        cairo_line_to(p->handlesCr, k1.x, k1.y);
        cairo_move_to(p->handlesCr, k2.x, k2.y);
        cairo_line_to(p->handlesCr, e.x, e.y);
    }

    p->lineIndex += 1;
}

}  // namespace spanlet
