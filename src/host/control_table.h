// The effect's controls, one row each in registration order: everything a control is, in one place.
#pragma once

// X(Index, registration, read), one row per control; params[0], the input layer, has none.
//   Index         the control's name in params[]: kParam<Index>
//   registration  what the host registers (control_rows.h): type, disk id (saved projects find
//                 the control by it, so it never changes), name and texts, ranges and default, flags
//   read          the record field fillRecord fills from it and the conversion (control_rows.h)
// Adding a control: a row here, then its use (docs/architecture.md lists the files).
#define SPANLET_CONTROLS(X)                                                                                    \
    X(Start, point(1, "Start", 25, 25), toPoint(&myParams::start))                                             \
    X(End, point(2, "End", 75, 75), toPoint(&myParams::end))                                                   \
    X(CreateNulls, button(54, "", "Create Nulls"), noField())                                                  \
    X(StyleGroup, group(3, "Style"), noField())                                                                \
    X(Mode, popup(53, "Mode", "Line|Arc|Pipe", 3, 1, S | O), toPopup(&myParams::mode))                         \
    X(LineWidth, slider(4, "Line Width", 0, 5000, 0, 5000, 10), toNumber(&myParams::lineWidth, kDownsampled))  \
    X(UniformCurvature, checkbox(61, "Uniform Curvature", 1, "", S), toFlag(&myParams::uniformCurvature))      \
    X(Curvature, percentSlider(5, "Curvature", -1000, 1000, 0, 100, 75), toPercent(&myParams::curvature))      \
    X(CurvatureEnd, percentSlider(62, "Curvature End", -1000, 1000, 0, 100, 75),                               \
      toPercent(&myParams::curvatureEnd))                                                                      \
    X(Color, color(6, "Color", 128, 128, 128), toColor(&myParams::color, 3))                                   \
    X(BezierAxis, popup(7, "Bezier Axis", "X|Y", 2, 1), toPopup(&myParams::bezierAxis))                        \
    X(Symmetrical, checkbox(8, "Symmetrical", 0, "", S), toFlag(&myParams::symmetrical))                       \
    X(AdditionalLines, wholeSlider(9, "Additional Lines", 0, 1000, 0, 100, 0), toLineCount())                  \
    X(StrokeGroup, group(55, "Stroke", C), noField())                                                          \
    X(StrokeEnable, checkbox(56, "Enable", 0), toFlag(&myParams::strokeEnable))                                \
    X(StrokeWidth, slider(57, "Width", 0, 5000, 0, 5000, 10), toNumber(&myParams::strokeWidth))                \
    X(StrokeColor, color(58, "Color", 255, 0, 0), toColor(&myParams::strokeColor, 1))                          \
    X(StrokeOpacity, percent(59, "Opacity", 100), toPercent(&myParams::strokeOpacity))                         \
    X(StrokeGroupEnd, groupEnd(60), noField())                                                                 \
    X(HandlesGroup, group(10, "Handles", C), noField())                                                        \
    X(HandlesEnable, checkbox(11, "Enable", 0), toFlag(&myParams::handlesEnable))                              \
    X(HandlesWidth, slider(12, "Stroke Width", 0, 5000, 0, 5000, 10), toNumber(&myParams::handlesWidth))       \
    X(HandlesColor, color(13, "Color", 255, 0, 0), toColor(&myParams::handlesColor, 2))                        \
    X(HandlesOpacity, percent(14, "Opacity", 50), toPercent(&myParams::handlesOpacity))                        \
    X(HandlesGroupEnd, groupEnd(15), noField())                                                                \
    X(StyleGroupEnd, groupEnd(16), noField())                                                                  \
    X(GradientGroup, group(17, "Gradient Fill", C), noField())                                                 \
    X(GradientEnable, checkbox(18, "Enable Gradient", 0), toFlag(&myParams::gradientEnable))                   \
    X(GradientType, popup(19, "Gradient Type", "Linear|Radial", 2, 1, S), toPopup(&myParams::gradientType))    \
    X(Smoothness, percent(20, "Smoothness", 50), toSmoothness())                                               \
    X(GradientStartColor, color(21, "Start Color", 255, 0, 0), toColor(&myParams::gradientStartColor, 4))      \
    X(GradientEndColor, color(22, "End Color", 0, 255, 0), toColor(&myParams::gradientEndColor, 5))            \
    X(SwapColors, button(23, "", "Swap Colors"), noField())                                                    \
    X(GradientStartOpacity, percent(24, "Start Opacity", 100), toPercent(&myParams::gradientStartOpacity))     \
    X(GradientEndOpacity, percent(25, "End Opacity", 100), toPercent(&myParams::gradientEndOpacity))           \
    X(GradientGroupEnd, groupEnd(26), noField())                                                               \
    X(DashesGroup, group(27, "Dashes", C), noField())                                                          \
    X(DashEnable, checkbox(28, "Enable Dash", 0), toFlag(&myParams::dashEnable))                               \
    X(DashLength, slider(29, "Dash", 0, 1000, 0, 100, 10), toNumber(&myParams::dashLength, kDownsampled))      \
    X(DashGap, slider(30, "Gap", 0, 1000, 0, 100, 10), toNumber(&myParams::dashGap, kDownsampled))             \
    X(DashOffset, slider(31, "Offset", -5000, 5000, -100, 100, 0), toNumber(&myParams::dashOffset, kDownsampled)) \
    X(DashesGroupEnd, groupEnd(32), noField())                                                                 \
    X(TrimGroup, group(33, "Trim Paths", C), noField())                                                        \
    X(TrimEnable, checkbox(34, "Enable", 0), toFlag(&myParams::trimEnable))                                    \
    X(TrimStart, percent(35, "Start", 0), toPercent(&myParams::trimStart))                                     \
    X(TrimEnd, percent(36, "End", 100), toPercent(&myParams::trimEnd))                                         \
    X(TrimOffset, percentSlider(37, "Offset", -100, 100, 0, 100, 0), toPercent(&myParams::trimOffset))         \
    X(MultiLineGroup, group(38, "Multi-Line Params", C), noField())                                            \
    X(Stagger, percent(39, "Multi-line Stagger", 50), toOverlap())                                             \
    X(Easing, popup(40, "Easing", "Expo|Quint|Quart|Sine|None", 5, 5), toPopup(&myParams::easing))             \
    X(EasingType, popup(41, "Easing Type", "In|Out|In/Out", 3, 3), toPopup(&myParams::easingType))             \
    X(OrderModifier, popup(42, "Order Modifier", "None|Reverse|Random", 3, 1), toPopup(&myParams::orderModifier)) \
    X(InheritSymmetry, checkbox(43, "Inherit Symmetry", 0, "", R), toFlag(&myParams::inheritSymmetry))         \
    X(MultiLineGroupEnd, groupEnd(44), noField())                                                              \
    X(TrimGroupEnd, groupEnd(45), noField())                                                                   \
    X(CapStyle, popup(46, "Cap Style", "Butt|Round|Projecting", 3, 2), toPopup(&myParams::capStyle))           \
    X(Opacity, percent(47, "Opacity", 100), toPercent(&myParams::opacity))                                     \
    X(CompositeOverOriginal, checkbox(48, "", 0, "Composite Over Original"),                                   \
      toFlag(&myParams::compositeOverOriginal))                                                                \
    /* Left to Bottom: no drawing step reads them; registered so that projects keep their values. */          \
    X(Left, slider(49, "Left", -1000, 1000, -1000, 1000, 0), noField())                                        \
    X(Top, slider(50, "Top", -1000, 1000, -1000, 1000, 0), noField())                                          \
    X(Right, slider(51, "Right", -1000, 1000, -1000, 1000, 0), noField())                                      \
    X(Bottom, slider(52, "Bottom", -1000, 1000, -1000, 1000, 0), noField())
