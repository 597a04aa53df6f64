// Line style: the Line branch and the one-cubic builder drawLine.
#pragma once

#include "geometry/curve_record.h"
#include "geometry/path_record.h"

namespace spanlet {

// One cubic of the Line style: S, K1, K2, E.
struct LineCurve {
    A_FloatPoint start;
    A_FloatPoint control1;
    A_FloatPoint end;
    A_FloatPoint control2;
};

// The cubic from start to end with control1 and control2 pulled along the Bezier Axis by
// curvature and curvatureEnd times lineSpan. For another axis the controls stay on the ends.
LineCurve buildLineControlPoints(const myParams& p, A_FloatPoint start, A_FloatPoint end, A_FloatPoint lineSpan);

// Mode 1: the main line, the additional lines fanned across the axis and the mirror copy.
void lineBranch(const myParams& p, PathRecord& out);

// One line into the record: its stroke (trimmed to interval when Trim is on, straight when the
// curvature is too small to show) and its handles.
void drawLine(const myParams& p, const LineCurve& curve, A_FloatPoint interval, PathRecord& out);

}  // namespace spanlet
