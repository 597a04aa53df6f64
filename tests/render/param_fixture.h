// The parameter definitions of a frame (kParamCount of them) at their registered defaults, for the render tests to vary.
#pragma once

#include <array>
#include <cstring>

#include "host/param_index.h"
#include "pf_effect.h"

namespace spanlet::test {

// Holds a full set of parameter definitions and the pointer table through which render code reads
// them. Construction fills in the defaults, a test then overwrites single entries with the setters
// and passes on params(). Each setter writes a different member of the definition's u, and nothing
// checks that it suits the index, so the caller must pair them correctly.
struct ParamFixture {
    std::array<PF_ParamDef, kParamCount> defs{};
    std::array<PF_ParamDef*, kParamCount> ptrs{};

    ParamFixture() { reset(); }
    // ptrs points into this object's own defs, so a copied table would still refer to the source's
    // definitions.
    ParamFixture(const ParamFixture&) = delete;
    ParamFixture& operator=(const ParamFixture&) = delete;

    // Back to the registered defaults, every definition in its place.
    void reset() {
        // Clearing first drops whatever an earlier case set and leaves at zero each parameter not
        // named below.
        defs = {};
        for (int i = 0; i < kParamCount; ++i) ptrs[i] = &defs[i];
        point(kParamStart, 25, 25);
        point(kParamEnd, 75, 75);
        popup(kParamMode, 1);
        slider(kParamLineWidth, 10);
        checkbox(kParamUniformCurvature, 1);
        slider(kParamCurvature, 75);
        slider(kParamCurvatureEnd, 75);
        color(kParamColor, 255, 128, 128, 128);
        popup(kParamBezierAxis, 1);
        slider(kParamStrokeWidth, 10);
        color(kParamStrokeColor, 255, 255, 0, 0);
        slider(kParamStrokeOpacity, 100);
        slider(kParamHandlesWidth, 10);
        color(kParamHandlesColor, 255, 255, 0, 0);
        slider(kParamHandlesOpacity, 50);
        popup(kParamGradientType, 1);
        slider(kParamSmoothness, 50);
        color(kParamGradientStartColor, 255, 255, 0, 0);
        color(kParamGradientEndColor, 255, 0, 255, 0);
        slider(kParamGradientStartOpacity, 100);
        slider(kParamGradientEndOpacity, 100);
        slider(kParamDashLength, 10);
        slider(kParamDashGap, 10);
        slider(kParamTrimEnd, 100);
        slider(kParamStagger, 50);
        popup(kParamEasing, 5);
        popup(kParamEasingType, 3);
        popup(kParamOrderModifier, 1);
        popup(kParamCapStyle, 2);
        slider(kParamOpacity, 100);
    }

    // The table stays valid as long as the fixture lives, and later setter calls show through it.
    PF_ParamDef** params() { return ptrs.data(); }

    void slider(int i, double v) { defs[i].u.fs_d.value = v; }
    void checkbox(int i, A_long v) { defs[i].u.bd.value = v; }
    void popup(int i, A_long v) { defs[i].u.pd.value = v; }
    // In pixels, as the host hands a point over: 16.16 fixed.
    void point(int i, double x, double y) {
        // The cast cuts toward zero: 25 becomes 1638400 exactly, but 0.1 gives 6553, not 6554. The
        // product must fit PF_Fixed.
        defs[i].u.td.x_value = static_cast<PF_Fixed>(x * 65536.0);
        defs[i].u.td.y_value = static_cast<PF_Fixed>(y * 65536.0);
    }
    // Takes raw 16.16 units, for values that must be exact to 1/65536 of a pixel.
    void fixedPoint(int i, PF_Fixed x, PF_Fixed y) {
        defs[i].u.td.x_value = x;
        defs[i].u.td.y_value = y;
    }
    void color(int i, A_u_char a, A_u_char r, A_u_char g, A_u_char b) {
        defs[i].u.cd.value = PF_Pixel{a, r, g, b};
    }
};

}  // namespace spanlet::test
