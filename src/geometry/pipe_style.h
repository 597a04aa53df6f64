// Pipe style: the Pipe branch and the point-symmetric run builder drawPipe.
#pragma once

#include "geometry/curve_record.h"
#include "geometry/path_record.h"

namespace spanlet {

// Mode 3: one pipe, or two with Symmetrical; trims directly or through trimPaths.
void pipeBranch(const myParams& p, PathRecord& out);

// One pipe from start through its middle M = start + halfSpan: a leg along the axis, a bend, a
// straight run across it into M, and the same reflected through M back out. end gives the
// coordinate across the axis the bends turn towards. Only the part between the length
// fractions t0 and t1 is drawn.
void drawPipe(const myParams& p, A_FloatPoint start, A_FloatPoint halfSpan, A_FloatPoint end, double t0, double t1,
              PathRecord& out);

}  // namespace spanlet
