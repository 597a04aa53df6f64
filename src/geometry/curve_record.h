// myParams: one frame's drawing job, from the render driver through the builders to styling.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <vector>

#include "pf_basic.h"

namespace spanlet {

using Flag = std::uint8_t;  // low byte of a checkbox value

// Value-initialised (myParams p{}) at the start of every render: pointers null, counters 0.
struct myParams {
    A_FloatPoint start;
    A_FloatPoint control1;
    A_FloatPoint end;
    A_FloatPoint control2;
    cairo_surface_t* surface;
    cairo_t* cr;
    cairo_t* handlesCr;
    cairo_pattern_t* gradient;
    std::int32_t mode;
    A_FloatPoint span;
    A_FloatPoint lineSpan;
    double lineWidth;
    Flag uniformCurvature;
    double curvature;
    double curvatureEnd;
    std::int32_t bezierAxis;
    Flag symmetrical;
    PF_PixelFloat color;
    double opacity;
    std::int32_t capStyle;
    std::int32_t additionalLines;
    std::int32_t arcLineTotal;
    Flag handlesEnable;
    double handlesWidth;
    double handlesOpacity;
    PF_PixelFloat handlesColor;
    Flag strokeEnable;
    double strokeWidth;
    double strokeOpacity;
    PF_PixelFloat strokeColor;
    double dashStrokeAdjust;
    Flag gradientEnable;
    std::int32_t gradientType;
    PF_PixelFloat gradientStartColor;
    PF_PixelFloat gradientEndColor;
    double smoothness;
    double gradientStartOpacity;
    double gradientEndOpacity;
    Flag dashEnable;
    double dashLength;
    double dashGap;
    double dashOffset;
    Flag trimEnable;
    double trimStart;
    double trimEnd;
    double trimOffset;
    std::int32_t easingType;
    std::int32_t easing;
    std::int32_t orderModifier;
    Flag inheritSymmetry;
    double overlap;
    std::int32_t lineIndex;
    std::vector<A_FloatPoint> intervals;  // read only through .at(): an index past the end throws
    double lineCountReal;
    std::int32_t lineCount;
    Flag compositeOverOriginal;
    double left, top, right, bottom;
    double downsample;
    A_FloatPoint arcStart;
    A_FloatPoint arcCorner1;
    A_FloatPoint arcEnd;
    A_FloatPoint arcCorner2;
    A_FloatPoint arcControl1;
    A_FloatPoint arcControl2;
    A_FloatPoint arcSpan;
    double radiusX;
    double handleX;
    double radiusY;
    double handleY;
    std::int32_t mirrorIndex;
};

// Popup values as the record holds them.
enum : std::int32_t { kModeLine = 1, kModeArc = 2, kModePipe = 3 };
enum : std::int32_t { kAxisX = 1, kAxisY = 2 };
enum : std::int32_t { kGradientLinear = 1, kGradientRadial = 2 };
enum : std::int32_t { kCapButt = 1, kCapRound = 2, kCapProjecting = 3 };
enum : std::int32_t { kEaseIn = 1, kEaseOut = 2, kEaseInOut = 3 };
enum : std::int32_t { kEasingExpo = 1, kEasingQuint = 2, kEasingQuart = 3, kEasingSine = 4, kEasingNone = 5 };
enum : std::int32_t { kOrderNone = 1, kOrderReverse = 2, kOrderRandom = 3 };

}  // namespace spanlet
