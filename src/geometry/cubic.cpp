// Cubic Bézier helpers shared by the three styles: clamping, coefficients, splitting at two parameters.
#include "geometry/cubic.h"

#include <cstddef>

namespace spanlet {

double clampFloat(double value) {
    // Lower bound first; a NaN passes through so that the callers' strict tests reject it.
    if (value < 0.0) return 0.0;
    if (value > 1.0) return 1.0;
    return value;
}

void calcCubicParameters(double x0, double y0, double x1, double y1, double x2, double y2, double x3,
                         double y3, double coefficients[8]) {
    const double cx = 3.0 * (x1 - x0);
    const double cy = 3.0 * (y1 - y0);
    const double bx = 3.0 * (x2 - x1) - cx;
    const double by = 3.0 * (y2 - y1) - cy;
    const double ax = x3 - x0 - cx - bx;
    const double ay = y3 - y0 - cy - by;
    coefficients[0] = ax;
    coefficients[1] = ay;
    coefficients[2] = bx;
    coefficients[3] = by;
    coefficients[4] = cx;
    coefficients[5] = cy;
    coefficients[6] = x0;
    coefficients[7] = y0;
}

namespace {

// One coordinate of the cubic re-expanded over [l, l + delta], written as its four Bézier ordinates.
void expandCoordinate(double a, double b, double c, double d, double l, double delta, double out[4]) {
    const double q0 = a * l * l * l + b * l * l + c * l + d;
    const double cPrime = delta * (3.0 * a * l * l + 2.0 * b * l + c);
    const double bPrime = delta * delta * (3.0 * a * l + b);
    const double aPrime = delta * delta * delta * a;
    const double q1 = q0 + cPrime / 3.0;
    out[0] = q0;
    out[1] = q1;
    out[2] = q1 + (cPrime + bPrime) / 3.0;
    out[3] = q0 + cPrime + bPrime + aPrime;
}

}  // namespace

CubicPieces splitCubicAtT(const double coefficients[8], double t0, double t1) {
    // The cuts are used as given: a reversed or out-of-range pair is the caller's choice, and every
    // caller tests the pair before it draws.
    const double cuts[4] = {0.0, t0, t1, 1.0};
    CubicPieces pieces{};
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const double l = cuts[i];
        const double delta = cuts[i + 1] - l;
        double xs[4];
        double ys[4];
        expandCoordinate(coefficients[0], coefficients[2], coefficients[4], coefficients[6], l, delta, xs);
        expandCoordinate(coefficients[1], coefficients[3], coefficients[5], coefficients[7], l, delta, ys);
        for (std::size_t k = 0; k < 4; ++k) pieces[i].p[k] = A_FloatPoint{xs[k], ys[k]};
    }
    return pieces;
}

}  // namespace spanlet
