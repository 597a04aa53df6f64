// Pipe style: the Pipe branch of the render driver and the point-symmetric run builder drawPipe.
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

constexpr double kTwoPi = 6.283185307179586;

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

void storePoints(myParams& p, const SixPoints& pts) {
    p.arcStart = pts.at(kS);
    p.arcCorner1 = pts.at(kP1);
    p.arcControl1 = pts.at(kK1);
    p.arcEnd = pts.at(kM);
    p.arcCorner2 = pts.at(kP2);
    p.arcControl2 = pts.at(kK2);
}

void appendCubic(cairo_t* cr, const curveCoords& piece, bool continues) {
    if (!continues) cairo_move_to(cr, piece.p[0].x, piece.p[0].y);
    cairo_curve_to(cr, piece.p[1].x, piece.p[1].y, piece.p[2].x, piece.p[2].y, piece.p[3].x, piece.p[3].y);
}

// Piece 1 of the bend from `from` to `to`, for length fractions u0..u1 of the half where the bend
// occupies [lead, lead + share).
curveCoords bendPiece(A_FloatPoint from, A_FloatPoint c1, A_FloatPoint c2, A_FloatPoint to, double u0,
                      double u1, double lead, double share) {
    double coefficients[8];
    calcCubicParameters(from.x, from.y, c1.x, c1.y, c2.x, c2.y, to.x, to.y, coefficients);
    const double tau0 = clampFloat(clampFloat(u0 - lead) / share);
    const double tau1 = clampFloat(clampFloat(u1 - lead) / share);
    return splitCubicAtT(coefficients, tau0, tau1).at(1);
}

}  // namespace

void pipeBranch(myParams* p) {
    p->curvature = limitedCurvature(p->curvature);
    p->span = A_FloatPoint{(p->end.x - p->start.x) * 0.5, (p->end.y - p->start.y) * 0.5};

    if (!p->symmetrical) {
        // A single pipe trims straight from the controls: stagger, easing and order have no lines
        // to work on.
        if (p->trimEnable) {
            drawPipe(*p, clampFloat(p->trimStart + p->trimOffset), clampFloat(p->trimEnd + p->trimOffset));
        } else {
            drawPipe(*p, 0.0, 1.0);
        }
        return;
    }

    if (p->trimEnable) {
        trimPaths(p);
        const A_FloatPoint first = p->intervals.at(0);
        drawPipe(*p, first.x, first.y);
    } else {
        drawPipe(*p, 0.0, 1.0);
    }

    // Mirror about the axis line through Start: the coordinate drawPipe leaves alone.
    if (p->bezierAxis == kAxisX) {
        p->end.y = 2.0 * p->start.y - p->end.y;
        p->span.y = (p->end.y - p->start.y) * 0.5;
    } else if (p->bezierAxis == kAxisY) {
        p->end.x = 2.0 * p->start.x - p->end.x;
        p->span.x = (p->end.x - p->start.x) * 0.5;
    }

    if (p->trimEnable) {
        const A_FloatPoint second = p->intervals.at(1);
        drawPipe(*p, second.x, second.y);
    } else {
        drawPipe(*p, 0.0, 1.0);
    }
}

void drawPipe(myParams& p, double t0, double t1) {
    // The geometry is defined for the two popup values only; another axis draws nothing.
    if (p.bezierAxis != kAxisX && p.bezierAxis != kAxisY) return;
    const bool axisX = p.bezierAxis == kAxisX;
    const A_FloatPoint s = p.start;
    const A_FloatPoint h = p.span;
    const A_FloatPoint m{s.x + h.x, s.y + h.y};
    if (axisX) {
        p.end.x = m.x;
    } else {
        p.end.y = m.y;
    }
    const A_FloatPoint e = p.end;

    const double r = p.curvature * std::min(std::fabs(h.x), std::fabs(h.y));
    double rx;
    double ry;
    SixPoints pts{};
    pts.at(kS) = s;
    pts.at(kM) = m;
    if (axisX) {
        rx = s.x >= m.x ? -r : r;
        ry = e.y >= s.y ? -r : r;
        pts.at(kP1) = A_FloatPoint{m.x - rx, s.y};
        pts.at(kK1) = A_FloatPoint{pts.at(kP1).x + kQuarterCircleKappa * rx, s.y};
        pts.at(kP2) = A_FloatPoint{m.x, s.y - ry};
        pts.at(kK2) = A_FloatPoint{m.x, pts.at(kP2).y + kQuarterCircleKappa * ry};
    } else {
        rx = e.x >= s.x ? -r : r;
        ry = s.y >= m.y ? -r : r;
        pts.at(kP1) = A_FloatPoint{s.x, m.y - ry};
        pts.at(kK1) = A_FloatPoint{s.x, pts.at(kP1).y + kQuarterCircleKappa * ry};
        pts.at(kP2) = A_FloatPoint{s.x - rx, m.y};
        pts.at(kK2) = A_FloatPoint{pts.at(kP2).x + kQuarterCircleKappa * rx, m.y};
    }
    p.radiusX = rx;
    p.radiusY = ry;
    p.handleX = kQuarterCircleKappa * rx;
    p.handleY = kQuarterCircleKappa * ry;

    SixPoints refl{};
    for (std::size_t i = 0; i < kPointCount; ++i) refl.at(i) = reflectedThrough(pts.at(i), m);

    cairo_t* const cr = p.cr;
    if (!p.trimEnable) {
        storePoints(p, refl);
        cairo_move_to(cr, s.x, s.y);
        cairo_line_to(cr, pts.at(kP1).x, pts.at(kP1).y);
        cairo_curve_to(cr, pts.at(kK1).x, pts.at(kK1).y, pts.at(kK2).x, pts.at(kK2).y, pts.at(kP2).x,
                       pts.at(kP2).y);
        cairo_line_to(cr, m.x, m.y);
        cairo_line_to(cr, refl.at(kP2).x, refl.at(kP2).y);
        cairo_curve_to(cr, refl.at(kK2).x, refl.at(kK2).y, refl.at(kK1).x, refl.at(kK1).y, refl.at(kP1).x,
                       refl.at(kP1).y);
        cairo_line_to(cr, refl.at(kS).x, refl.at(kS).y);
        return;
    }

    // Lengths of one half, the bends counted as quarter circles; the second half mirrors them.
    const std::array<double, 3> len1 = {axisX ? pts.at(kP1).x - s.x : pts.at(kP1).y - s.y, r * kTwoPi * 0.25,
                                        axisX ? m.y - pts.at(kP2).y : m.x - pts.at(kP2).x};
    const double total = std::fabs(len1.at(0)) + std::fabs(len1.at(1)) + std::fabs(len1.at(2));
    const std::array<double, 3> frac1 = {std::fabs(len1.at(0)) / total, std::fabs(len1.at(1)) / total,
                                         std::fabs(len1.at(2)) / total};

    // A piece continues the current sub-path when the piece before it was drawn; the tests are
    // strict, so with a zero total (S = E) every NaN fraction fails and nothing is added.
    bool flag1 = false;
    bool flag2 = false;
    bool flag3 = false;

    {
        const double u0 = 2.0 * std::min(t0, 0.5);
        const double u1 = 2.0 * std::min(t1, 0.5);
        const double f0 = frac1.at(0);
        const double f1 = frac1.at(1);
        const double f2 = frac1.at(2);
        const auto onLeg = [&](double a) {
            return axisX ? A_FloatPoint{s.x + a, s.y} : A_FloatPoint{s.x, s.y + a};
        };
        const auto onMiddle = [&](double w) {
            const A_FloatPoint p2 = pts.at(kP2);
            return axisX ? A_FloatPoint{p2.x, p2.y + w} : A_FloatPoint{p2.x + w, p2.y};
        };
        if (u1 > u0) {
            if (u0 < f0) {
                const A_FloatPoint from = onLeg(clampFloat(u0 / f0) * len1.at(0));
                const A_FloatPoint to = onLeg(clampFloat(u1 / f0) * len1.at(0));
                cairo_move_to(cr, from.x, from.y);
                cairo_line_to(cr, to.x, to.y);
                flag1 = true;
            }
            if (u1 > f0 && u0 < f0 + f1) {
                appendCubic(cr, bendPiece(pts.at(kP1), pts.at(kK1), pts.at(kK2), pts.at(kP2), u0, u1, f0, f1),
                            flag1);
                flag2 = true;
            }
            if (u1 > f0 + f1 && u0 < f1 + f0 + f2) {
                const A_FloatPoint from = onMiddle(clampFloat(clampFloat(u0 - (f0 + f1)) / f2) * len1.at(2));
                const A_FloatPoint to = onMiddle(clampFloat(clampFloat(u1 - (f0 + f1)) / f2) * len1.at(2));
                if (!flag2) cairo_move_to(cr, from.x, from.y);
                cairo_line_to(cr, to.x, to.y);
                flag3 = true;
            }
        }
    }

    storePoints(p, refl);

    {
        const std::array<double, 3> len2 = {
            axisX ? refl.at(kP2).y - m.y : refl.at(kP2).x - m.x, r * kTwoPi * 0.25,
            axisX ? refl.at(kS).x - refl.at(kP1).x : refl.at(kS).y - refl.at(kP1).y};
        const double f0 = std::fabs(len2.at(0)) / total;
        const double f1 = std::fabs(len2.at(1)) / total;
        const double f2 = std::fabs(len2.at(2)) / total;
        const double u0 = 2.0 * std::min(1.0, std::max(0.0, t0 - 0.5));
        const double u1 = 2.0 * std::min(1.0, std::max(0.0, t1 - 0.5));
        const auto onMiddle = [&](double a) {
            return axisX ? A_FloatPoint{m.x, m.y + a} : A_FloatPoint{m.x + a, m.y};
        };
        const auto onLeg = [&](double w) {
            const A_FloatPoint p1 = refl.at(kP1);
            return axisX ? A_FloatPoint{p1.x + w, p1.y} : A_FloatPoint{p1.x, p1.y + w};
        };
        if (u1 > u0) {
            if (u0 < f0) {
                const A_FloatPoint from = onMiddle(clampFloat(u0 / f0) * len2.at(0));
                const A_FloatPoint to = onMiddle(clampFloat(u1 / f0) * len2.at(0));
                if (!flag3) cairo_move_to(cr, from.x, from.y);
                cairo_line_to(cr, to.x, to.y);
                flag1 = true;
            }
            if (u1 > f0 && u0 < f0 + f1) {
                appendCubic(cr,
                            bendPiece(refl.at(kP2), refl.at(kK2), refl.at(kK1), refl.at(kP1), u0, u1, f0, f1),
                            flag1);
                flag2 = true;
            }
            if (u1 > f0 + f1 && u0 < f1 + f0 + f2) {
                const A_FloatPoint from = onLeg(clampFloat(clampFloat(u0 - (f0 + f1)) / f2) * len2.at(2));
                const A_FloatPoint to = onLeg(clampFloat(clampFloat(u1 - (f0 + f1)) / f2) * len2.at(2));
                if (!flag2) cairo_move_to(cr, from.x, from.y);
                cairo_line_to(cr, to.x, to.y);
            }
        }
    }
}

}  // namespace spanlet
