// Indices of the effect's controls in params[], in registration order (index 0 is the input layer).
#pragma once

#include "pf_effect.h"

namespace spanlet {

// Each value is a position in params[], so the numbers must run without gaps and match the order
// in which the controls are registered. Adding a control in the middle means renumbering every
// entry after it and raising kParamCount.
enum ParamIndex : int {
    kParamInput = 0,
    kParamStart = 1,
    kParamEnd = 2,
    kParamCreateNulls = 3,
    // Group starts and ends take up indices of their own, and groups nest: this one closes at 26,
    // with Stroke (14 to 19) and Handles (20 to 25) inside it.
    kParamStyleGroup = 4,
    kParamMode = 5,
    kParamLineWidth = 6,
    kParamUniformCurvature = 7,
    kParamCurvature = 8,
    kParamCurvatureEnd = 9,
    kParamColor = 10,
    kParamBezierAxis = 11,
    kParamSymmetrical = 12,
    kParamAdditionalLines = 13,
    kParamStrokeGroup = 14,
    kParamStrokeEnable = 15,
    kParamStrokeWidth = 16,
    kParamStrokeColor = 17,
    kParamStrokeOpacity = 18,
    kParamStrokeGroupEnd = 19,
    kParamHandlesGroup = 20,
    kParamHandlesEnable = 21,
    kParamHandlesWidth = 22,
    kParamHandlesColor = 23,
    kParamHandlesOpacity = 24,
    kParamHandlesGroupEnd = 25,
    kParamStyleGroupEnd = 26,
    kParamGradientGroup = 27,
    kParamGradientEnable = 28,
    kParamGradientType = 29,
    kParamSmoothness = 30,
    kParamGradientStartColor = 31,
    kParamGradientEndColor = 32,
    kParamSwapColors = 33,
    kParamGradientStartOpacity = 34,
    kParamGradientEndOpacity = 35,
    kParamGradientGroupEnd = 36,
    kParamDashesGroup = 37,
    kParamDashEnable = 38,
    kParamDashLength = 39,
    kParamDashGap = 40,
    kParamDashOffset = 41,
    kParamDashesGroupEnd = 42,
    kParamTrimGroup = 43,
    kParamTrimEnable = 44,
    kParamTrimStart = 45,
    kParamTrimEnd = 46,
    kParamTrimOffset = 47,
    // Nested inside the Trim group, so its end at 54 must come before kParamTrimGroupEnd at 55.
    kParamMultiLineGroup = 48,
    kParamStagger = 49,
    kParamEasing = 50,
    kParamEasingType = 51,
    kParamOrderModifier = 52,
    kParamInheritSymmetry = 53,
    kParamMultiLineGroupEnd = 54,
    kParamTrimGroupEnd = 55,
    kParamCapStyle = 56,
    kParamOpacity = 57,
    kParamCompositeOverOriginal = 58,
    kParamLeft = 59,
    kParamTop = 60,
    kParamRight = 61,
    kParamBottom = 62,
    // One more than the last index, 62.
    kParamCount = 63  // num_params, the input layer included
};

// A point control's value in pixels: 16.16 fixed point to double.
inline A_FloatPoint pointFromParam(const PF_ParamDef* def) {
    // Reads the union's point member, so def must belong to a point control. Dividing by a double
    // keeps the fraction: 98304 gives 1.5.
    return A_FloatPoint{def->u.td.x_value / 65536.0, def->u.td.y_value / 65536.0};
}

}  // namespace spanlet
