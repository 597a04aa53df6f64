// Arc style: the Arc branch and the elbow builders drawArc and drawTrimmedArc.
#pragma once

#include <cstdint>

#include "geometry/curve_record.h"
#include "geometry/path_record.h"
#include "geometry/trim_paths.h"

namespace spanlet {

// Cubic approximation of a quarter circle: each handle is this fraction of the radius.
constexpr double kQuarterCircleKappa = 0.552284749831;

// One elbow: A = arcStart, a straight leg along the axis to arcCorner1, the corner as one cubic
// (arcControl1, arcControl2) to arcCorner2, and the second leg into D = arcEnd. span is D - A;
// the signed radii and handle lengths are sized once per frame.
struct Elbow {
    A_FloatPoint arcStart;
    A_FloatPoint arcCorner1;
    A_FloatPoint arcEnd;
    A_FloatPoint arcCorner2;
    A_FloatPoint arcControl1;
    A_FloatPoint arcControl2;
    A_FloatPoint span;
    double radiusX;
    double handleX;
    double radiusY;
    double handleY;
};

// Mode 2: elbow geometry, additional elbows, mirrored copies and the straight middle line.
void arcBranch(const myParams& p, PathRecord& out);

// Which intervals an elbow takes: the next from the front for the elbow itself, the next from
// the back for its mirror image.
struct ArcLines {
    const Intervals& intervals;
    std::int64_t front = 0;
    std::int64_t back = 0;
};

// The elbow, then with Symmetrical its mirror image about the line through A across the axis.
void drawArc(const myParams& p, Elbow elbow, ArcLines& lines, PathRecord& out);

// The part of the elbow between the length fractions t0 and t1.
void drawTrimmedArc(const myParams& p, const Elbow& elbow, double t0, double t1, PathRecord& out);

}  // namespace spanlet
