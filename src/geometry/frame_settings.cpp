// settleSettings and the curvature limit: the record's rules applied once, before any path is built.
#include "geometry/cubic.h"
#include "geometry/curve_record.h"

namespace spanlet {

double limitedCurvature(double curvature) {
    double c = clampFloat(curvature);
    if (c > 0.99) c = 0.999;
    if (!(c >= 0.01)) c = 0.01;
    return c;
}

void settleSettings(myParams& p) {
    p.span = A_FloatPoint{p.end.x - p.start.x, p.end.y - p.start.y};
    p.additionalLines = limitedAdditionalLines(p.additionalLines);
    if (p.mode == kModePipe) {
        p.additionalLines = 0;
        p.uniformCurvature = 0;
    } else if (p.mode == kModeArc) {
        p.uniformCurvature = 0;
    } else if (p.mode == kModeLine && p.uniformCurvature) {
        p.curvatureEnd = p.curvature;
    }
    if (p.mode == kModeArc || p.mode == kModePipe) p.curvature = limitedCurvature(p.curvature);
    if (p.capStyle == kCapProjecting) {
        // The outer stroke's gaps are shortened by this width; limited to the gap they never go
        // negative, which cairo would refuse.
        if (p.strokeWidth > p.dashGap) p.strokeWidth = p.dashGap;
        p.dashStrokeAdjust = p.strokeWidth;
    }
}

}  // namespace spanlet
