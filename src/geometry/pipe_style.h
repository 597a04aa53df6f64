// Pipe style: the Pipe branch of the render driver and the point-symmetric run builder drawPipe.
#pragma once

#include "curve_record.h"

namespace spanlet {

// Mode 3: one pipe, or two with Symmetrical; trims directly or through trimPaths.
void pipeBranch(myParams* p);

void drawPipe(myParams& p, double t0, double t1);

}  // namespace spanlet
