// Arc style: the Arc branch of the render driver, the elbow builders drawArc and drawTrimmedArc.
#pragma once

#include "curve_record.h"
#include "pf_effect.h"

namespace spanlet {

// Mode 2: elbow geometry, additional elbows, mirrored copies and the straight middle line.
void arcBranch(myParams* p, PF_ParamDef* const params[]);

void drawArc(myParams* p);
void drawTrimmedArc(myParams* p, double t0, double t1);

}  // namespace spanlet
