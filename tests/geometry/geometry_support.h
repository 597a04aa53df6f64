// Test support for the curve builders: path records as comparable lists, and the hand-worked references.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "geometry/curve_record.h"
#include "geometry/path_record.h"

namespace spanlet::test {

// The record holds the builders' doubles as they are; the expectations are worked by hand in
// decimal, so a point may differ from them by the rounding of a few operations, far below this.
constexpr double kPathTolerance = 1e-9;

// Quarter-circle handle factor, as the hand-worked examples write it.
constexpr double kKappa = 0.552284749831;

struct Segment {
    PathOp type;
    std::vector<A_FloatPoint> points;  // 1 for MoveTo and LineTo, 3 for CurveTo
};

using Path = std::vector<Segment>;

Segment moveTo(double x, double y);
Segment lineTo(double x, double y);
Segment curveTo(double x1, double y1, double x2, double y2, double x3, double y3);

// A path list of the record as segments, command for command.
Path readPath(const PathList& list);

// Splits a path at its MoveTos.
std::vector<Path> subPaths(const Path& path);

// Empty string when the paths agree within the tolerance, else a description of the first mismatch.
std::string comparePaths(const Path& actual, const Path& expected, double tolerance = kPathTolerance);
std::string describe(const Path& path);

// Independent reference for a cubic's piece over [l, h]: the polar form (blossom) of the Bézier
// with control points p0..p3, evaluated at (l,l,l), (l,l,h), (l,h,h), (h,h,h). Valid for reversed
// and extrapolated ranges too.
std::array<A_FloatPoint, 4> referencePiece(A_FloatPoint p0, A_FloatPoint p1, A_FloatPoint p2, A_FloatPoint p3,
                                           double l, double h);
Segment curveToPiece(const std::array<A_FloatPoint, 4>& piece);

}  // namespace spanlet::test
