// Arc style: the Arc branch and the elbow builders drawArc and drawTrimmedArc.
#include "geometry/arc_style.h"

#include <array>
#include <cmath>
#include <cstddef>

#include "geometry/cubic.h"
#include "geometry/float_matrix.h"

namespace spanlet {

namespace {

// The elbow's end points and span: A = start, D = end, span = D - A.
void placeEnds(Elbow& elbow, A_FloatPoint start, A_FloatPoint end) {
    elbow.arcStart = start;
    elbow.arcEnd = end;
    elbow.span = A_FloatPoint{end.x - start.x, end.y - start.y};
}

// Signed radius and handle lengths, sized from the spacing between neighbouring lines so that
// nested elbows of a fan never cross. n is the full count of additional lines.
void sizeCorner(const myParams& p, Elbow& elbow, std::int32_t n) {
    const A_FloatPoint a = elbow.arcStart;
    const A_FloatPoint d = elbow.arcEnd;
    const double dx = elbow.span.x;
    const double dy = elbow.span.y;
    A_FloatPoint spacing{dx, dy};
    if (n > 0) {
        const double lines = static_cast<double>(n) + 1.0;
        if (p.bezierAxis == kAxisX) spacing = A_FloatPoint{dx / lines, dy};
        if (p.bezierAxis == kAxisY) spacing = A_FloatPoint{dx, dy / lines};
    }
    const double sx = std::fabs(spacing.x);
    const double sy = std::fabs(spacing.y);
    const double r = p.curvature * (sx >= sy ? sy : sx);
    if (p.bezierAxis == kAxisX) {
        elbow.radiusX = a.x >= d.x ? -r : r;
        elbow.radiusY = d.y >= a.y ? -r : r;
    } else {
        elbow.radiusX = d.x >= a.x ? -r : r;
        elbow.radiusY = a.y >= d.y ? -r : r;
    }
    elbow.handleX = kQuarterCircleKappa * elbow.radiusX;
    elbow.handleY = kQuarterCircleKappa * elbow.radiusY;
}

// The four inner points from A, D, the span and the kept radius: first leg along the axis, the
// corner around (B.x, C.y) for axis X or (C.x, B.y) for axis Y, second leg into D.
void placeCorner(const myParams& p, Elbow& elbow) {
    const A_FloatPoint a = elbow.arcStart;
    const A_FloatPoint d = elbow.arcEnd;
    const double dx = elbow.span.x;
    const double dy = elbow.span.y;
    if (p.bezierAxis == kAxisX) {
        const double bx = a.x + dx - elbow.radiusX;
        const double cy = d.y - (dy + elbow.radiusY);
        elbow.arcCorner1 = A_FloatPoint{bx, a.y};
        elbow.arcControl1 = A_FloatPoint{bx + elbow.handleX, a.y};
        elbow.arcCorner2 = A_FloatPoint{d.x, cy};
        elbow.arcControl2 = A_FloatPoint{d.x, cy + elbow.handleY};
    } else {
        const double by = a.y + dy - elbow.radiusY;
        const double cx = d.x - (dx + elbow.radiusX);
        elbow.arcCorner1 = A_FloatPoint{a.x, by};
        elbow.arcControl1 = A_FloatPoint{a.x, by + elbow.handleY};
        elbow.arcCorner2 = A_FloatPoint{cx, d.y};
        elbow.arcControl2 = A_FloatPoint{cx + elbow.handleX, d.y};
    }
}

void appendWholeElbow(const Elbow& e, PathList& out) {
    out.moveTo(e.arcStart.x, e.arcStart.y);
    out.lineTo(e.arcCorner1.x, e.arcCorner1.y);
    out.curveTo(e.arcControl1.x, e.arcControl1.y, e.arcControl2.x, e.arcControl2.y, e.arcCorner2.x, e.arcCorner2.y);
    out.lineTo(e.arcEnd.x, e.arcEnd.y);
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

void mirrorElbow(Elbow& e, std::int32_t axis) {
    A_FloatPoint* const points[6] = {&e.arcStart, &e.arcCorner1, &e.arcControl1,
                                     &e.arcControl2, &e.arcCorner2, &e.arcEnd};
    // The mirror line goes through A, so A is taken before any point is overwritten.
    const A_FloatPoint a = e.arcStart;
    std::array<A_FloatPoint, 6> images{};
    for (std::size_t i = 0; i < images.size(); ++i) images[i] = mirrored(*points[i], axis, a);
    for (std::size_t i = 0; i < images.size(); ++i) *points[i] = images[i];
}

// The degenerate elbow whose end lies straight across from Start: for axis X below or above it.
void appendMiddleLine(const myParams& p, const Intervals& intervals, PathList& out) {
    const A_FloatPoint s = p.start;
    const A_FloatPoint e = p.end;
    const bool axisX = p.bezierAxis == kAxisX;
    if (!p.trimEnable) {
        out.moveTo(s.x, s.y);
        if (axisX) {
            out.lineTo(s.x, e.y);
        } else {
            out.lineTo(e.x, s.y);
        }
        return;
    }
    const A_FloatPoint interval = intervalAt(intervals, static_cast<std::int64_t>(intervals.size()) / 2);
    if (!(interval.x < interval.y)) return;
    const double length = axisX ? e.y - s.y : e.x - s.x;
    const double lead = interval.x * length;
    const double run = (interval.y - interval.x) * length;
    // Summed from Start outwards, (Start + lead) + run: regrouping the sum rounds differently.
    const double from = (axisX ? s.y : s.x) + lead;
    const double to = from + run;
    if (axisX) {
        out.moveTo(s.x, from);
        out.lineTo(s.x, to);
    } else {
        out.moveTo(from, s.y);
        out.lineTo(to, s.y);
    }
}

}  // namespace

void arcBranch(const myParams& p, PathRecord& out) {
    // The Bezier Axis popup offers X and Y only; another value would leave the corner unplaced,
    // so nothing is drawn.
    if (p.bezierAxis != kAxisX && p.bezierAxis != kAxisY) return;
    const bool axisX = p.bezierAxis == kAxisX;
    const std::int32_t n = limitedAdditionalLines(p.additionalLines);
    const Intervals intervals = p.trimEnable ? trimPaths(p) : Intervals{};
    ArcLines lines{intervals};

    Elbow elbow{};
    placeEnds(elbow, p.start, p.end);
    sizeCorner(p, elbow, n);
    placeCorner(p, elbow);
    drawArc(p, elbow, lines, out);

    if (n > 0) {
        // Unlike the Line style the fan spreads along the axis: the first legs get shorter. With
        // Symmetrical every drawArc also draws the mirror image, so half the passes cover the fan.
        double step = axisX ? elbow.span.x : elbow.span.y;
        std::int32_t passes = n;
        if (p.symmetrical) {
            step *= 2.0;
            passes = n / 2;
        }
        step /= static_cast<double>(n) + 1.0;
        A_FloatPoint end = p.end;
        for (std::int32_t i = 0; i < passes; ++i) {
            if (axisX) {
                end.x -= step;
            } else {
                end.y -= step;
            }
            placeEnds(elbow, p.start, end);
            placeCorner(p, elbow);
            drawArc(p, elbow, lines, out);
        }
        // An odd count of additional lines leaves one line on the mirror axis itself.
        if (p.symmetrical && n % 2 == 1) appendMiddleLine(p, intervals, out.strokes);
    }
}

void drawArc(const myParams& p, Elbow elbow, ArcLines& lines, PathRecord& out) {
    if (p.trimEnable) {
        const A_FloatPoint interval = intervalAt(lines.intervals, lines.front++);
        drawTrimmedArc(p, elbow, interval.x, interval.y, out);
    } else {
        appendWholeElbow(elbow, out.strokes);
    }

    if (!p.symmetrical) return;
    mirrorElbow(elbow, p.bezierAxis);
    if (p.trimEnable) {
        // Mirrored copies take their intervals from the back of the list.
        const std::int64_t last = static_cast<std::int64_t>(lines.intervals.size()) - 1;
        const A_FloatPoint interval = intervalAt(lines.intervals, last - lines.back++);
        drawTrimmedArc(p, elbow, interval.x, interval.y, out);
    } else {
        appendWholeElbow(elbow, out.strokes);
    }
}

namespace {

// An elbow's three sections measured along the path: the straight run A-B (l1), the bend B-C
// drawn as a quarter circle's length (la), the straight run C-D (l2), with the fractions of the
// total where the bend starts (f1) and ends (fe).
struct ElbowSections {
    A_FloatPoint a, b, c, d;
    bool axisX;
    double l1, l2, la, total, f1, fa, fe;
};

ElbowSections measure(const myParams& p, const Elbow& elbow) {
    ElbowSections e{elbow.arcStart, elbow.arcCorner1, elbow.arcCorner2, elbow.arcEnd, p.bezierAxis == kAxisX,
                    0, 0, 0, 0, 0, 0, 0};
    const A_FloatPoint a = e.a, b = e.b, c = e.c, d = e.d;
    e.l1 = e.axisX ? std::fabs(a.x - b.x) : std::fabs(a.y - b.y);
    e.l2 = e.axisX ? std::fabs(d.y - c.y) : std::fabs(d.x - c.x);
    const double r = e.axisX ? std::fabs(elbow.radiusX) : std::fabs(elbow.radiusY);
    e.la = kTwoPi * r * 0.25;
    e.total = e.l2 + e.l1 + e.la;
    e.f1 = e.l1 / e.total;
    e.fa = e.la / e.total;
    e.fe = e.f1 + e.fa;
    return e;
}

// The part of A-B within the trim, s0 its start along the path.
void appendFirstRun(const ElbowSections& e, double t0, double t1, double s0, PathList& path) {
    const A_FloatPoint a = e.a, b = e.b, c = e.c, d = e.d;
    const double len = clampFloat((t1 - t0) / e.f1) * e.l1;
    const double seg = s0 + len > e.l1 ? e.l1 - s0 : len;
    if (e.axisX) {
        const double sigma = d.x < a.x ? -1.0 : 1.0;
        path.moveTo(a.x + sigma * s0, a.y);
        path.lineTo(a.x + sigma * s0 + sigma * seg, b.y);
    } else {
        const double sigma = c.y < a.y ? -1.0 : 1.0;
        path.moveTo(a.x, a.y + sigma * s0);
        path.lineTo(b.x, a.y + sigma * s0 + sigma * seg);
    }
}

// The part of the bend within the trim; it moves to its own start unless the first run led there.
void appendCorner(const ElbowSections& e, const Elbow& elbow, double t0, double t1, bool started, PathList& path) {
    const A_FloatPoint b = e.b, c = e.c;
    double coefficients[8];
    calcCubicParameters(b.x, b.y, elbow.arcControl1.x, elbow.arcControl1.y, elbow.arcControl2.x, elbow.arcControl2.y,
                        c.x, c.y, coefficients);
    // Inside the corner a length fraction maps linearly onto the cubic's parameter.
    const double u0 = clampFloat((t0 - e.f1) / e.fa);
    const double u1 = clampFloat((t1 - e.f1) / e.fa);
    const curveCoords visible = splitCubicAtT(coefficients, u0, u1)[1];
    if (!started) path.moveTo(visible.p[0].x, visible.p[0].y);
    path.curveTo(visible.p[1].x, visible.p[1].y, visible.p[2].x, visible.p[2].y, visible.p[3].x, visible.p[3].y);
}

// The part of C-D within the trim; it moves to its own start unless the bend led there.
void appendLastRun(const ElbowSections& e, double t0, double t1, bool cornerDrawn, PathList& path) {
    const A_FloatPoint a = e.a, c = e.c, d = e.d;
    const double s2 = t0 > e.fe ? (t0 - e.fe) * e.total : 0.0;
    const double e2 = e.l2 - (1.0 - t1) * e.total;
    if (e.axisX) {
        const double sigma = d.y < a.y ? -1.0 : 1.0;
        if (!cornerDrawn) path.moveTo(c.x, c.y + sigma * s2);
        path.lineTo(d.x, c.y + sigma * e2);
    } else {
        const double sigma = d.x < a.x ? -1.0 : 1.0;
        if (!cornerDrawn) path.moveTo(c.x + sigma * s2, c.y);
        path.lineTo(c.x + sigma * e2, d.y);
    }
}

}  // namespace

void drawTrimmedArc(const myParams& p, const Elbow& elbow, double t0, double t1, PathRecord& out) {
    // Written as "not below" so that a NaN interval draws nothing, like an empty one.
    if (!(t0 < t1)) return;
    const ElbowSections e = measure(p, elbow);
    const double s0 = e.total * t0;
    // With a zero total every fraction is NaN and every section test below fails: nothing is drawn.
    const bool started = t0 < e.f1;
    if (started) appendFirstRun(e, t0, t1, s0, out.strokes);
    const bool cornerDrawn = t1 > e.f1 && e.l1 + e.la > s0;
    if (cornerDrawn) appendCorner(e, elbow, t0, t1, started, out.strokes);
    if (t1 >= e.fe) appendLastRun(e, t0, t1, cornerDrawn, out.strokes);
}

}  // namespace spanlet
