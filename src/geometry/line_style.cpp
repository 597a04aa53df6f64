// Line style: the Line branch and the one-cubic builder drawLine.
#include "geometry/line_style.h"

#include "geometry/cubic.h"
#include "geometry/trim_paths.h"

namespace spanlet {

namespace {

// Below 1 % either way a curvature pulls the handles too little to show; such a line is drawn as
// a straight segment.
bool nearlyZero(double curvature) {
    return -0.01 < curvature && curvature < 0.01;
}

}  // namespace

LineCurve buildLineControlPoints(const myParams& p, A_FloatPoint start, A_FloatPoint end, A_FloatPoint lineSpan) {
    LineCurve c{start, start, end, end};
    if (p.bezierAxis == kAxisX) {
        c.control1 = A_FloatPoint{start.x + p.curvature * lineSpan.x, start.y};
        c.control2 = A_FloatPoint{end.x - p.curvatureEnd * lineSpan.x, end.y};
    } else if (p.bezierAxis == kAxisY) {
        c.control1 = A_FloatPoint{start.x, start.y + p.curvature * lineSpan.y};
        c.control2 = A_FloatPoint{end.x, end.y - p.curvatureEnd * lineSpan.y};
    }
    return c;
}

void lineBranch(const myParams& p, PathRecord& out) {
    // The Bezier Axis popup offers X and Y only; any other value leaves the frame empty.
    if (p.bezierAxis != kAxisX && p.bezierAxis != kAxisY) return;
    const bool axisX = p.bezierAxis == kAxisX;
    const std::int32_t n = limitedAdditionalLines(p.additionalLines);
    const Intervals intervals = p.trimEnable ? trimPaths(p) : Intervals{};
    std::int64_t lineIndex = 0;

    const A_FloatPoint lineSpan{p.end.x - p.start.x, p.end.y - p.start.y};
    const LineCurve main = buildLineControlPoints(p, p.start, p.end, lineSpan);
    drawLine(p, main, intervalAt(intervals, lineIndex++), out);

    // Axis X pulls the handles along x, so the fan spreads along y (and the other way round):
    // each additional line moves End and its control by one more step.
    if (n > 0) {
        LineCurve fanned = main;
        double step = axisX ? p.span.y : p.span.x;
        if (p.symmetrical) step *= 2.0;
        step /= static_cast<double>(n) + 1.0;
        for (std::int32_t i = 0; i < n; ++i) {
            if (axisX) {
                fanned.end.y -= step;
                fanned.control2.y -= step;
            } else {
                fanned.end.x -= step;
                fanned.control2.x -= step;
            }
            drawLine(p, fanned, intervalAt(intervals, lineIndex++), out);
        }
    }

    if (p.symmetrical) {
        // The first curve reflected about the axis line through Start.
        LineCurve mirror = main;
        if (axisX) {
            mirror.end.y -= 2.0 * p.span.y;
            mirror.control2.y = mirror.end.y;
        } else {
            mirror.end.x -= 2.0 * p.span.x;
            mirror.control2.x = mirror.end.x;
        }
        drawLine(p, mirror, intervalAt(intervals, lineIndex++), out);
    }
}

void drawLine(const myParams& p, const LineCurve& curve, A_FloatPoint interval, PathRecord& out) {
    const A_FloatPoint s = curve.start;
    const A_FloatPoint k1 = curve.control1;
    const A_FloatPoint k2 = curve.control2;
    const A_FloatPoint e = curve.end;

    if (p.trimEnable) {
        const double t0 = interval.x;
        const double t1 = interval.y;
        if (t0 < t1) {
            double coefficients[8];
            calcCubicParameters(s.x, s.y, k1.x, k1.y, k2.x, k2.y, e.x, e.y, coefficients);
            const curveCoords visible = splitCubicAtT(coefficients, t0, t1)[1];
            out.strokes.moveTo(visible.p[0].x, visible.p[0].y);
            out.strokes.curveTo(visible.p[1].x, visible.p[1].y, visible.p[2].x, visible.p[2].y, visible.p[3].x,
                                visible.p[3].y);
        }
    } else {
        out.strokes.moveTo(s.x, s.y);
        const bool straight = p.uniformCurvature ? nearlyZero(p.curvature)
                                                 : nearlyZero(p.curvature) && nearlyZero(p.curvatureEnd);
        if (straight) {
            out.strokes.lineTo(e.x, e.y);
        } else {
            out.strokes.curveTo(k1.x, k1.y, k2.x, k2.y, e.x, e.y);
        }
    }

    // The handles always show the whole, untrimmed cubic, also for a straight or an empty line.
    if (p.handlesEnable) {
        out.handles.moveTo(s.x, s.y);
        out.handles.lineTo(k1.x, k1.y);
        out.handles.moveTo(k2.x, k2.y);
        out.handles.lineTo(e.x, e.y);
    }
}

}  // namespace spanlet
