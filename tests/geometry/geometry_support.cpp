// Test support for the curve builders: a real cairo canvas, path read-back and a parameter array.
#include "geometry_support.h"

#include <cmath>
#include <sstream>

namespace spanlet::test {

Segment moveTo(double x, double y) {
    return Segment{CAIRO_PATH_MOVE_TO, {A_FloatPoint{x, y}}};
}

Segment lineTo(double x, double y) {
    return Segment{CAIRO_PATH_LINE_TO, {A_FloatPoint{x, y}}};
}

Segment curveTo(double x1, double y1, double x2, double y2, double x3, double y3) {
    return Segment{CAIRO_PATH_CURVE_TO, {A_FloatPoint{x1, y1}, A_FloatPoint{x2, y2}, A_FloatPoint{x3, y3}}};
}

Canvas::Canvas()
    : surface_(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 16, 16)),
      cr_(cairo_create(surface_)),
      handles_(cairo_create(surface_)) {}

Canvas::~Canvas() {
    cairo_destroy(handles_);
    cairo_destroy(cr_);
    cairo_surface_destroy(surface_);
}

void Canvas::attach(myParams& p) const {
    p.surface = surface_;
    p.cr = cr_;
    p.handlesCr = p.handlesEnable ? handles_ : nullptr;
}

Path readPath(cairo_t* cr) {
    Path out;
    cairo_path_t* path = cairo_copy_path(cr);
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t* data = &path->data[i];
        Segment seg{data->header.type, {}};
        for (int k = 1; k < data->header.length; ++k)
            seg.points.push_back(A_FloatPoint{data[k].point.x, data[k].point.y});
        out.push_back(seg);
    }
    cairo_path_destroy(path);
    return out;
}

std::vector<Path> subPaths(const Path& path) {
    std::vector<Path> out;
    for (const Segment& seg : path) {
        if (seg.type == CAIRO_PATH_MOVE_TO || out.empty()) out.emplace_back();
        out.back().push_back(seg);
    }
    return out;
}

namespace {

const char* typeName(cairo_path_data_type_t type) {
    switch (type) {
        case CAIRO_PATH_MOVE_TO: return "M";
        case CAIRO_PATH_LINE_TO: return "L";
        case CAIRO_PATH_CURVE_TO: return "C";
        case CAIRO_PATH_CLOSE_PATH: return "Z";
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

ParamArray::ParamArray() {
    for (std::size_t i = 0; i < defs_.size(); ++i) ptrs_[i] = &defs_[i];
    defs_[1].param_type = PF_Param_POINT;
    defs_[2].param_type = PF_Param_POINT;
}

void ParamArray::setPoint(int index, double x, double y) {
    defs_.at(static_cast<std::size_t>(index)).u.td.x_value = static_cast<PF_Fixed>(std::lround(x * 65536.0));
    defs_.at(static_cast<std::size_t>(index)).u.td.y_value = static_cast<PF_Fixed>(std::lround(y * 65536.0));
}

namespace {

A_FloatPoint lerp(A_FloatPoint a, A_FloatPoint b, double t) {
    return A_FloatPoint{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t};
}

// de Casteljau with a different parameter at each level: the blossom f(u, v, w).
A_FloatPoint blossom(const A_FloatPoint pts[4], double u, double v, double w) {
    A_FloatPoint l1[3] = {lerp(pts[0], pts[1], u), lerp(pts[1], pts[2], u), lerp(pts[2], pts[3], u)};
    A_FloatPoint l2[2] = {lerp(l1[0], l1[1], v), lerp(l1[1], l1[2], v)};
    return lerp(l2[0], l2[1], w);
}

}  // namespace

std::array<A_FloatPoint, 4> referencePiece(A_FloatPoint p0, A_FloatPoint p1, A_FloatPoint p2, A_FloatPoint p3,
                                           double l, double h) {
    const A_FloatPoint pts[4] = {p0, p1, p2, p3};
    return {blossom(pts, l, l, l), blossom(pts, l, l, h), blossom(pts, l, h, h), blossom(pts, h, h, h)};
}

Segment curveToPiece(const std::array<A_FloatPoint, 4>& piece) {
    return curveTo(piece[1].x, piece[1].y, piece[2].x, piece[2].y, piece[3].x, piece[3].y);
}

}  // namespace spanlet::test
