// Test support for the curve builders: a real cairo canvas, path read-back and a parameter array.
#pragma once

#include <cairo.h>

#include <array>
#include <string>
#include <vector>

#include "geometry/curve_record.h"
#include "pf_effect.h"

namespace spanlet::test {

// cairo keeps paths in 24.8 fixed point, so a read-back point is the true one rounded to 1/256 px;
// half a step is the worst rounding, a whole step leaves room for the arithmetic before it.
constexpr double kPathTolerance = 1.0 / 256.0;

// Quarter-circle handle factor, as the hand-worked examples write it.
constexpr double kKappa = 0.552284749831;

struct Segment {
    cairo_path_data_type_t type;
    std::vector<A_FloatPoint> points;  // 1 for MOVE_TO and LINE_TO, 3 for CURVE_TO
};

using Path = std::vector<Segment>;

Segment moveTo(double x, double y);
Segment lineTo(double x, double y);
Segment curveTo(double x1, double y1, double x2, double y2, double x3, double y3);

// A small ARGB32 surface with the main and the handles context, owned for one test.
class Canvas {
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    cairo_t* cr() const { return cr_; }
    cairo_t* handles() const { return handles_; }
    // Points the record at this canvas; handlesCr only when the record has handles on.
    void attach(myParams& p) const;

private:
    cairo_surface_t* surface_;
    cairo_t* cr_;
    cairo_t* handles_;
};

// The current path of a context as cairo stores it (collinear LINE_TOs merged, lone MOVE_TOs gone).
Path readPath(cairo_t* cr);

// Splits a path at its MOVE_TOs.
std::vector<Path> subPaths(const Path& path);

// Empty string when the paths agree within the tolerance, else a description of the first mismatch.
std::string comparePaths(const Path& actual, const Path& expected, double tolerance = kPathTolerance);
std::string describe(const Path& path);

// The 63 parameters of a frame, index 0 the input layer; only the point controls carry values.
class ParamArray {
public:
    ParamArray();
    void setPoint(int index, double x, double y);  // pixels, stored as 16.16 fixed point
    PF_ParamDef* const* get() const { return ptrs_.data(); }

private:
    std::array<PF_ParamDef, 63> defs_{};
    std::array<PF_ParamDef*, 63> ptrs_{};
};

// Independent reference for a cubic's piece over [l, h]: the polar form (blossom) of the Bézier
// with control points p0..p3, evaluated at (l,l,l), (l,l,h), (l,h,h), (h,h,h). Valid for reversed
// and extrapolated ranges too.
std::array<A_FloatPoint, 4> referencePiece(A_FloatPoint p0, A_FloatPoint p1, A_FloatPoint p2, A_FloatPoint p3,
                                           double l, double h);
Segment curveToPiece(const std::array<A_FloatPoint, 4>& piece);

}  // namespace spanlet::test
