// Line style: the Line branch of the render driver and the one-cubic builder drawLine.
#pragma once

#include "curve_record.h"
#include "pf_effect.h"

namespace spanlet {

// control1 and control2 from start, end, lineSpan, curvature, curvatureEnd and bezierAxis.
void buildLineControlPoints(myParams* p);

// Mode 1: lays out the main line, the additional lines and the mirror copy, calling drawLine.
// params is read again for Start and End where the layout restores them.
void lineBranch(myParams* p, PF_ParamDef* const params[]);

void drawLine(myParams* p);

}  // namespace spanlet
