// Pipe style: the Pipe branch and the point-symmetric run builder drawPipe.
#include "geometry/pipe_style.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>

#include "geometry/arc_style.h"
#include "geometry/cubic.h"
#include "geometry/float_matrix.h"
#include "geometry/trim_paths.h"

namespace spanlet {

namespace {

// Order of the six working points, before and after the reflection through M.
enum : std::size_t { kS = 0, kP1 = 1, kK1 = 2, kM = 3, kP2 = 4, kK2 = 5, kPointCount = 6 };

using SixPoints = std::array<A_FloatPoint, kPointCount>;

// p' = 2M - p, through the row-vector matrices shared with the Arc mirror.
A_FloatPoint reflectedThrough(A_FloatPoint point, A_FloatPoint m) {
    PF_FloatMatrix n = identityMatrix();
    const PF_FloatMatrix steps[4] = {translationMatrix(point.x, point.y), translationMatrix(-m.x, -m.y),
                                     scaleMatrix(-1.0, -1.0), translationMatrix(m.x, m.y)};
    for (const PF_FloatMatrix& step : steps) CCU_ConcatMatrix(&step, &n);
    return imageOfOrigin(n);
}

// A point `offset` from `from`, along x or along y.
A_FloatPoint along(A_FloatPoint from, bool alongX, double offset) {
    return alongX ? A_FloatPoint{from.x + offset, from.y} : A_FloatPoint{from.x, from.y + offset};
}

// One half of a pipe as the trim sees it: a straight piece, the bend as a cubic, a straight
// piece, with their signed lengths. Each straight piece runs from its `from` point along x or y.
struct PipeHalf {
    A_FloatPoint firstFrom;
    bool firstAlongX;
    std::array<A_FloatPoint, 4> bend;
    A_FloatPoint lastFrom;
    bool lastAlongX;
    std::array<double, 3> length;
};

// What the pieces drawn so far let the next one continue. Never cleared between the two halves:
// the second half's bend continues the sub-path when either half drew a first piece, and its
// last piece when either half drew a bend (the trimmed pipe goldens and the pipe tests are made
// this way).
struct PieceFlags {
    bool firstDrawn = false;
    bool bendDrawn = false;
    bool lastDrawn = false;  // what the next half's first piece continues
};

// Piece 1 of the bend, for length fractions u0..u1 of the half where the bend occupies
// [lead, lead + share).
curveCoords bendPiece(const std::array<A_FloatPoint, 4>& bend, double u0, double u1, double lead, double share) {
    double coefficients[8];
    calcCubicParameters(bend[0].x, bend[0].y, bend[1].x, bend[1].y, bend[2].x, bend[2].y, bend[3].x, bend[3].y,
                        coefficients);
    const double tau0 = clampFloat(clampFloat(u0 - lead) / share);
    const double tau1 = clampFloat(clampFloat(u1 - lead) / share);
    return splitCubicAtT(coefficients, tau0, tau1)[1];
}

// The part u0..u1 of one half, u the fraction of the half's own length. total is the length of
// a whole half; the tests are strict, so with a zero total (S = E) every NaN fraction fails and
// nothing is added.
void appendHalf(const PipeHalf& half, double total, double u0, double u1, PieceFlags& flags, PathList& out) {
    const double f0 = std::fabs(half.length[0]) / total;
    const double f1 = std::fabs(half.length[1]) / total;
    const double f2 = std::fabs(half.length[2]) / total;
    if (!(u1 > u0)) return;
    if (u0 < f0) {
        const A_FloatPoint from = along(half.firstFrom, half.firstAlongX, clampFloat(u0 / f0) * half.length[0]);
        const A_FloatPoint to = along(half.firstFrom, half.firstAlongX, clampFloat(u1 / f0) * half.length[0]);
        if (!flags.lastDrawn) out.moveTo(from.x, from.y);
        out.lineTo(to.x, to.y);
        flags.firstDrawn = true;
    }
    if (u1 > f0 && u0 < f0 + f1) {
        const curveCoords piece = bendPiece(half.bend, u0, u1, f0, f1);
        if (!flags.firstDrawn) out.moveTo(piece.p[0].x, piece.p[0].y);
        out.curveTo(piece.p[1].x, piece.p[1].y, piece.p[2].x, piece.p[2].y, piece.p[3].x, piece.p[3].y);
        flags.bendDrawn = true;
    }
    if (u1 > f0 + f1 && u0 < f1 + f0 + f2) {
        const A_FloatPoint from =
            along(half.lastFrom, half.lastAlongX, clampFloat(clampFloat(u0 - (f0 + f1)) / f2) * half.length[2]);
        const A_FloatPoint to =
            along(half.lastFrom, half.lastAlongX, clampFloat(clampFloat(u1 - (f0 + f1)) / f2) * half.length[2]);
        if (!flags.bendDrawn) out.moveTo(from.x, from.y);
        out.lineTo(to.x, to.y);
        flags.lastDrawn = true;
    }
}

}  // namespace

void pipeBranch(const myParams& p, PathRecord& out) {
    // The geometry is defined for the two popup values only; another axis draws nothing.
    if (p.bezierAxis != kAxisX && p.bezierAxis != kAxisY) return;
    A_FloatPoint halfSpan{(p.end.x - p.start.x) * 0.5, (p.end.y - p.start.y) * 0.5};

    if (!p.symmetrical) {
        // A single pipe trims straight from the controls: stagger, easing and order have no lines
        // to work on.
        if (p.trimEnable) {
            drawPipe(p, p.start, halfSpan, p.end, clampFloat(p.trimStart + p.trimOffset),
                     clampFloat(p.trimEnd + p.trimOffset), out);
        } else {
            drawPipe(p, p.start, halfSpan, p.end, 0.0, 1.0, out);
        }
        return;
    }

    const Intervals intervals = p.trimEnable ? trimPaths(p) : Intervals{};
    const A_FloatPoint first = p.trimEnable ? intervalAt(intervals, 0) : A_FloatPoint{0.0, 1.0};
    drawPipe(p, p.start, halfSpan, p.end, first.x, first.y, out);

    // Mirror about the axis line through Start: the coordinate across the axis.
    A_FloatPoint end = p.end;
    if (p.bezierAxis == kAxisX) {
        end.y = 2.0 * p.start.y - end.y;
        halfSpan.y = (end.y - p.start.y) * 0.5;
    } else {
        end.x = 2.0 * p.start.x - end.x;
        halfSpan.x = (end.x - p.start.x) * 0.5;
    }
    const A_FloatPoint second = p.trimEnable ? intervalAt(intervals, 1) : A_FloatPoint{0.0, 1.0};
    drawPipe(p, p.start, halfSpan, end, second.x, second.y, out);
}

namespace {

// S, the first bend's ends and handles (P1, K1, K2, P2) and M, for bends of radius r. The bends
// turn towards E: along x first when axisX, along y first otherwise.
SixPoints pipePoints(A_FloatPoint s, A_FloatPoint m, A_FloatPoint e, double r, bool axisX) {
    double rx;
    double ry;
    SixPoints pts{};
    pts[kS] = s;
    pts[kM] = m;
    if (axisX) {
        rx = s.x >= m.x ? -r : r;
        ry = e.y >= s.y ? -r : r;
        pts[kP1] = A_FloatPoint{m.x - rx, s.y};
        pts[kK1] = A_FloatPoint{pts[kP1].x + kQuarterCircleKappa * rx, s.y};
        pts[kP2] = A_FloatPoint{m.x, s.y - ry};
        pts[kK2] = A_FloatPoint{m.x, pts[kP2].y + kQuarterCircleKappa * ry};
    } else {
        rx = e.x >= s.x ? -r : r;
        ry = s.y >= m.y ? -r : r;
        pts[kP1] = A_FloatPoint{s.x, m.y - ry};
        pts[kK1] = A_FloatPoint{s.x, pts[kP1].y + kQuarterCircleKappa * ry};
        pts[kP2] = A_FloatPoint{s.x - rx, m.y};
        pts[kK2] = A_FloatPoint{pts[kP2].x + kQuarterCircleKappa * rx, m.y};
    }
    return pts;
}

void appendWholePipe(const SixPoints& pts, const SixPoints& refl, PathList& path) {
    const A_FloatPoint s = pts[kS], m = pts[kM];
    path.moveTo(s.x, s.y);
    path.lineTo(pts[kP1].x, pts[kP1].y);
    path.curveTo(pts[kK1].x, pts[kK1].y, pts[kK2].x, pts[kK2].y, pts[kP2].x, pts[kP2].y);
    path.lineTo(m.x, m.y);
    path.lineTo(refl[kP2].x, refl[kP2].y);
    path.curveTo(refl[kK2].x, refl[kK2].y, refl[kK1].x, refl[kK1].y, refl[kP1].x, refl[kP1].y);
    path.lineTo(refl[kS].x, refl[kS].y);
}

// The first half leaves S along the axis and bends across it into M; the second leaves M across
// the axis and bends back onto the axis, out to the reflected S. The bends count as quarter
// circles of radius r; t0 and t1 are the trim over the whole pipe.
void appendTrimmedPipe(const SixPoints& pts, const SixPoints& refl, double r, bool axisX, double t0, double t1,
                       PathList& path) {
    const A_FloatPoint s = pts[kS], m = pts[kM];
    const PipeHalf first{s,
                         axisX,
                         {pts[kP1], pts[kK1], pts[kK2], pts[kP2]},
                         pts[kP2],
                         !axisX,
                         {axisX ? pts[kP1].x - s.x : pts[kP1].y - s.y, r * kTwoPi * 0.25,
                          axisX ? m.y - pts[kP2].y : m.x - pts[kP2].x}};
    const PipeHalf second{m,
                          !axisX,
                          {refl[kP2], refl[kK2], refl[kK1], refl[kP1]},
                          refl[kP1],
                          axisX,
                          {axisX ? refl[kP2].y - m.y : refl[kP2].x - m.x, r * kTwoPi * 0.25,
                           axisX ? refl[kS].x - refl[kP1].x : refl[kS].y - refl[kP1].y}};
    const double total = std::fabs(first.length[0]) + std::fabs(first.length[1]) + std::fabs(first.length[2]);

    PieceFlags flags;
    appendHalf(first, total, 2.0 * std::min(t0, 0.5), 2.0 * std::min(t1, 0.5), flags, path);
    appendHalf(second, total, 2.0 * std::min(1.0, std::max(0.0, t0 - 0.5)), 2.0 * std::min(1.0, std::max(0.0, t1 - 0.5)),
               flags, path);
}

}  // namespace

void drawPipe(const myParams& p, A_FloatPoint start, A_FloatPoint halfSpan, A_FloatPoint end, double t0, double t1,
              PathRecord& out) {
    if (p.bezierAxis != kAxisX && p.bezierAxis != kAxisY) return;
    const bool axisX = p.bezierAxis == kAxisX;
    const A_FloatPoint s = start;
    const A_FloatPoint h = halfSpan;
    const A_FloatPoint m{s.x + h.x, s.y + h.y};
    const double r = p.curvature * std::min(std::fabs(h.x), std::fabs(h.y));
    const SixPoints pts = pipePoints(s, m, end, r, axisX);
    SixPoints refl{};
    for (std::size_t i = 0; i < kPointCount; ++i) refl[i] = reflectedThrough(pts[i], m);
    if (!p.trimEnable) {
        appendWholePipe(pts, refl, out.strokes);
    } else {
        appendTrimmedPipe(pts, refl, r, axisX, t0, t1, out.strokes);
    }
}

}  // namespace spanlet
