// Test support for the curve builders: path records as comparable lists, and the hand-worked references.
#include "geometry_support.h"

#include <cmath>
#include <sstream>

namespace spanlet::test {

Segment moveTo(double x, double y) {
    return Segment{PathOp::MoveTo, {A_FloatPoint{x, y}}};
}

Segment lineTo(double x, double y) {
    return Segment{PathOp::LineTo, {A_FloatPoint{x, y}}};
}

Segment curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    return Segment{PathOp::CurveTo, {A_FloatPoint{x1, y1}, A_FloatPoint{x2, y2}, A_FloatPoint{x3, y3}}};
}

// Points beyond the first are copied for CurveTo alone, so a MoveTo or LineTo read here has one
// point, as moveTo and lineTo build it; comparePaths counts points and would otherwise report a
// mismatch.
Path readPath(const PathList& list) {
    Path out;
    for (const PathCommand& c : list.commands) {
        Segment seg{c.op, {c.p[0]}};
        if (c.op == PathOp::CurveTo) {
            seg.points.push_back(c.p[1]);
            seg.points.push_back(c.p[2]);
        }
        out.push_back(seg);
    }
    return out;
}

std::vector<Path> subPaths(const Path& path) {
    std::vector<Path> out;
    for (const Segment& seg : path) {
        // The empty check gives a path that does not begin with a MoveTo a first sub-path too,
        // since back() needs an element: L M L splits into L and M L. An empty path gives no
        // sub-paths.
        if (seg.type == PathOp::MoveTo || out.empty()) out.emplace_back();
        out.back().push_back(seg);
    }
    return out;
}

namespace {

const char* typeName(PathOp type) {
    switch (type) {
        case PathOp::MoveTo: return "M";
        case PathOp::LineTo: return "L";
        case PathOp::CurveTo: return "C";
    }
    return "?";
}

}  // namespace

std::string describe(const Path& path) {
    std::ostringstream os;
    for (const Segment& seg : path) {
        os << typeName(seg.type);
        for (const A_FloatPoint& pt : seg.points) os << " (" << pt.x << ", " << pt.y << ")";
        os << "\n";
    }
    return os.str();
}

std::string comparePaths(const Path& actual, const Path& expected, double tolerance) {
    std::ostringstream os;
    // Equal lengths are settled first because the loop below indexes both paths with one counter.
    if (actual.size() != expected.size()) {
        os << "expected " << expected.size() << " segments, got " << actual.size() << "\nexpected:\n"
           << describe(expected) << "actual:\n"
           << describe(actual);
        return os.str();
    }
    for (std::size_t i = 0; i < actual.size(); ++i) {
        const Segment& a = actual[i];
        const Segment& e = expected[i];
        bool same = a.type == e.type && a.points.size() == e.points.size();
        // Point counts already agree once this loop runs, so k is valid in both. The tolerance is
        // inclusive and applies to x and y separately; a NaN coordinate fails the comparison and
        // counts as a difference.
        for (std::size_t k = 0; same && k < a.points.size(); ++k) {
            same = std::fabs(a.points[k].x - e.points[k].x) <= tolerance &&
                   std::fabs(a.points[k].y - e.points[k].y) <= tolerance;
        }
        if (!same) {
            os << "segment " << i << " differs\nexpected:\n"
               << describe(expected) << "actual:\n"
               << describe(actual);
            return os.str();
        }
    }
    return {};
}

namespace {

A_FloatPoint lerp(A_FloatPoint a, A_FloatPoint b, double t) {
    // t is not clamped: values outside 0 to 1 extrapolate along the line, which referencePiece
    // needs for ranges beyond the curve's ends.
    return A_FloatPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// de Casteljau with a different parameter at each level: the blossom f(u, v, w).
A_FloatPoint blossom(const A_FloatPoint pts[4], double u, double v, double w) {
    // Four points shrink to three with u, to two with v and to one with w. With x values 0, 0, 0,
    // 1 the result is u * v * w, so the order of the parameters does not matter beyond rounding.
    A_FloatPoint l1[3] = {lerp(pts[0], pts[1], u), lerp(pts[1], pts[2], u), lerp(pts[2], pts[3], u)};
    A_FloatPoint l2[2] = {lerp(l1[0], l1[1], v), lerp(l1[1], l1[2], v)};
    return lerp(l2[0], l2[1], w);
}

}  // namespace

std::array<A_FloatPoint, 4> referencePiece(A_FloatPoint p0, A_FloatPoint p1, A_FloatPoint p2, A_FloatPoint p3,
                                           double l, double h) {
    const A_FloatPoint pts[4] = {p0, p1, p2, p3};
    // For x values 0, 0, 0, 1 and the range 0.5 to 1 this gives 0.125, 0.25, 0.5, 1. The range 0
    // to 1 gives back p0 to p3, and swapping l and h gives the same points in reverse order.
    return {blossom(pts, l, l, l), blossom(pts, l, l, h), blossom(pts, l, h, h), blossom(pts, h, h, h)};
}

Segment curveToPiece(const std::array<A_FloatPoint, 4>& piece) {
    // piece[0] is left out because a CurveTo starts at the path's current point; a test checks the
    // piece's start through the segment before it.
    return curveTo(piece[1].x, piece[1].y, piece[2].x, piece[2].y, piece[3].x, piece[3].y);
}

}  // namespace spanlet::test
