// Cubic Bézier helpers shared by the three styles: clamping, coefficients, splitting at two parameters.
#pragma once

#include <array>

#include "geometry/angles.h"
#include "pf_basic.h"

namespace spanlet {

// One cubic in Bézier form: start, first control, second control, end.
struct curveCoords {
    A_FloatPoint p[4];
};

// Three pieces: 0..t0, t0..t1, t1..1. The builders draw piece 1.
using CubicPieces = std::array<curveCoords, 3>;

double clampFloat(double value);

// coefficients: ax, ay, bx, by, cx, cy, dx, dy of B(t) = a t^3 + b t^2 + c t + d.
void calcCubicParameters(double x0, double y0, double x1, double y1, double x2, double y2,
                         double x3, double y3, double coefficients[8]);

CubicPieces splitCubicAtT(const double coefficients[8], double t0, double t1);

}  // namespace spanlet
