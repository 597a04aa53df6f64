// Record fill: reads each control once, converts its units and applies the mode adjustments.
#include "render/record_fill.h"

#include "geometry/param_index.h"

namespace spanlet {

namespace {

double slider(PF_ParamDef* const params[], int index) { return params[index]->u.fs_d.value; }

double percent(PF_ParamDef* const params[], int index) { return slider(params, index) * 0.01; }

Flag flag(PF_ParamDef* const params[], int index) {
    return static_cast<Flag>(params[index]->u.bd.value & 0xFF);
}

std::int32_t popup(PF_ParamDef* const params[], int index) { return params[index]->u.pd.value; }

// Truncation toward zero, kept inside the control's range 0..1000: converting a NaN, an infinity
// or anything beyond int32 is undefined, and a huge count would size the trim list without bound.
// Below 0 the branches draw as for 0, except that a trimmed frame would have no interval for its
// main line.
std::int32_t additionalLinesFrom(double value) {
    if (!(value > 0.0)) return 0;
    if (value >= kMaxAdditionalLines) return kMaxAdditionalLines;
    return static_cast<std::int32_t>(value);
}

}  // namespace

void fillRecord(myParams& p, const PF_ColorParamSuite1& colors, PF_ProgPtr effect_ref,
                PF_RationalScale downsample_x, PF_ParamDef* const params[]) {
    p.mode = popup(params, kParamMode);
    p.lineWidth = slider(params, kParamLineWidth);
    p.uniformCurvature = flag(params, kParamUniformCurvature);
    p.curvature = percent(params, kParamCurvature);
    p.curvatureEnd = percent(params, kParamCurvatureEnd);
    p.bezierAxis = popup(params, kParamBezierAxis);
    p.symmetrical = flag(params, kParamSymmetrical);
    p.opacity = percent(params, kParamOpacity);
    p.capStyle = popup(params, kParamCapStyle);
    p.additionalLines = additionalLinesFrom(slider(params, kParamAdditionalLines));
    p.handlesEnable = flag(params, kParamHandlesEnable);
    p.handlesWidth = slider(params, kParamHandlesWidth);
    p.handlesOpacity = percent(params, kParamHandlesOpacity);
    p.strokeEnable = flag(params, kParamStrokeEnable);
    p.strokeWidth = slider(params, kParamStrokeWidth);
    p.strokeOpacity = percent(params, kParamStrokeOpacity);
    p.gradientEnable = flag(params, kParamGradientEnable);
    p.gradientType = popup(params, kParamGradientType);
    p.smoothness = percent(params, kParamSmoothness);
    // Written so that a NaN also ends at the floor.
    if (!(p.smoothness >= 0.1)) p.smoothness = 0.1;
    p.gradientStartOpacity = percent(params, kParamGradientStartOpacity);
    p.gradientEndOpacity = percent(params, kParamGradientEndOpacity);
    p.dashEnable = flag(params, kParamDashEnable);
    p.dashLength = slider(params, kParamDashLength);
    p.dashGap = slider(params, kParamDashGap);
    p.dashOffset = slider(params, kParamDashOffset);
    p.trimEnable = flag(params, kParamTrimEnable);
    p.trimStart = percent(params, kParamTrimStart);
    p.trimEnd = percent(params, kParamTrimEnd);
    p.trimOffset = percent(params, kParamTrimOffset);
    p.easingType = popup(params, kParamEasingType);
    p.easing = popup(params, kParamEasing);
    p.orderModifier = popup(params, kParamOrderModifier);
    p.inheritSymmetry = flag(params, kParamInheritSymmetry);
    p.overlap = 1.0 - percent(params, kParamStagger);
    p.compositeOverOriginal = flag(params, kParamCompositeOverOriginal);

    // One call per colour in this order; the codes are not consulted, so a colour the service
    // leaves alone stays as the zeroed record had it.
    if (colors.PF_GetFloatingPointColorFromColorDef) {
        const struct {
            int index;
            PF_PixelFloat* into;
        } colorReads[] = {
            {kParamStrokeColor, &p.strokeColor},
            {kParamHandlesColor, &p.handlesColor},
            {kParamColor, &p.color},
            {kParamGradientStartColor, &p.gradientStartColor},
            {kParamGradientEndColor, &p.gradientEndColor},
        };
        for (const auto& read : colorReads) {
            colors.PF_GetFloatingPointColorFromColorDef(effect_ref, params[read.index], read.into);
        }
    }

    // A zero denominator is no ratio at all; the frame is then drawn at full resolution rather
    // than with infinite or NaN widths.
    p.downsample = downsample_x.den == 0 ? 1.0 : downsample_x.num / static_cast<double>(downsample_x.den);
    p.lineWidth *= p.downsample;
    p.dashLength *= p.downsample;
    p.dashGap *= p.downsample;
    p.dashOffset *= p.downsample;

    p.start = pointFromParam(params[kParamStart]);
    p.end = pointFromParam(params[kParamEnd]);
    settleSettings(p);
}

}  // namespace spanlet
