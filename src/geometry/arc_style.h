// Arc style: the Arc branch of the render driver, the elbow builders drawArc and drawTrimmedArc.
#pragma once

#include "curve_record.h"
#include "pf_effect.h"

namespace spanlet {

// Cubic approximation of a quarter circle: each handle is this fraction of the radius.
constexpr double kQuarterCircleKappa = 0.552284749831;

// Curvature as a corner radius factor: into 0..1, above 0.99 becomes 0.999 (a full 1 would leave no
// straight leg), then at least 0.01. Also used by the Pipe style. A NaN becomes 0.01.
double limitedCurvature(double curvature);

// Mode 2: elbow geometry, additional elbows, mirrored copies and the straight middle line.
void arcBranch(myParams* p, PF_ParamDef* const params[]);

void drawArc(myParams* p);
void drawTrimmedArc(myParams* p, double t0, double t1);

}  // namespace spanlet
