// myParams: one frame's settings, filled and settled once before any path is built, then read-only.
#pragma once

#include <cstdint>

#include "pf_basic.h"

namespace spanlet {

using Flag = std::uint8_t;  // low byte of a checkbox value

// Value-initialised (myParams p{}) at the start of every render, then filled from the controls
// and settled by settleSettings. Points are layer pixels at the frame's resolution.
struct myParams {
    A_FloatPoint start;
    A_FloatPoint end;
    A_FloatPoint span;  // end - start
    std::int32_t mode;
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
    Flag compositeOverOriginal;
    double downsample;
};

// Popup values as the record holds them.
enum : std::int32_t { kModeLine = 1, kModeArc = 2, kModePipe = 3 };
enum : std::int32_t { kAxisX = 1, kAxisY = 2 };
enum : std::int32_t { kGradientLinear = 1, kGradientRadial = 2 };
enum : std::int32_t { kCapButt = 1, kCapRound = 2, kCapProjecting = 3 };
enum : std::int32_t { kEaseIn = 1, kEaseOut = 2, kEaseInOut = 3 };
enum : std::int32_t { kEasingExpo = 1, kEasingQuint = 2, kEasingQuart = 3, kEasingSine = 4, kEasingNone = 5 };
enum : std::int32_t { kOrderNone = 1, kOrderReverse = 2, kOrderRandom = 3 };

// The Additional Lines control runs 0..kMaxAdditionalLines (control_rows.h asserts it). A record holding more (or a negative count) would
// size the interval list and the line loops from a value no control can give, so the count is
// limited when the record is settled and again by every builder that loops over it.
constexpr std::int32_t kMaxAdditionalLines = 1000;

constexpr std::int32_t limitedAdditionalLines(std::int32_t n) {
    return n < 0 ? 0 : (n > kMaxAdditionalLines ? kMaxAdditionalLines : n);
}

// The most lines a frame draws: the main one, every additional one and the mirror image.
constexpr std::int32_t kMaxLines = kMaxAdditionalLines + 2;

// Curvature as a corner radius factor for Arc and Pipe: into 0..1, above 0.99 becomes 0.999 (a
// full 1 would leave no straight leg), then at least 0.01. A NaN becomes 0.01.
double limitedCurvature(double curvature);

// The adjustments that follow from the filled values, made once: span from Start and End, the
// per-mode rules (Pipe draws no additional lines; only Line has Uniform Curvature, which then
// copies Curvature into Curvature End; Arc and Pipe limit Curvature), the additional-line limit,
// and for projecting caps an outer stroke no wider than the dash gap, by which its dashes grow.
void settleSettings(myParams& p);

}  // namespace spanlet
