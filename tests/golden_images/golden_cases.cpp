// The golden frame table and its render: small frames of what only pixels show, each with its tolerance.
#include "golden_cases.h"

#include <cstdint>

#include "project/project.h"

namespace spanlet::golden {

namespace {

// Extra bytes after every row of the worlds: the host then also checks that nothing is written there.
constexpr std::size_t kRowPadding = 12;

// Tolerances. Every case compares exactly on the cairo and pixman the goldens were made with
// (1.16.0 and 0.42.2); what is allowed beyond that is what another build may move:
// - noise 8: the colour of a gradient or the coverage of an edge pixel moving by a few levels;
// - maxDelta 80: an edge placed up to about 1/8 px elsewhere. Shifting every point of a case by
//   1/8 px moves no channel by more than 64 levels; a 1/4 px shift already moves one by 97 or more;
// - maxShare: somewhat above the share of pixels such a 1/8 px drift moves in that case (written
//   beside it), so the whole of an edge may drift, but not a broad area.
// The faults these frames are for (a wrong cap, a dash out of place, a width off by a pixel, an
// unscaled length, a gradient along the other axis) change whole pixels by far more than 80.
const std::vector<GoldenCase> kCases = {
    {"line_plain", 128, 80, {1, 1}, false,
     {"Start=20,60", "End=108,20"},
     {8, 80, 0.035, "one curve, round caps; a 1/8 px drift moves 2.6% of the pixels"}},

    // A thick straight line, so each cap is a large share of the drawing.
    {"caps_butt", 96, 64, {1, 1}, false,
     {"Start=28,32", "End=68,32", "Curvature=0", "Line Width=24", "Style/Color=#2050A0", "Cap Style=Butt"},
     {8, 80, 0.03, "every edge on a pixel boundary; a 1/8 px drift moves 2.1% of the pixels"}},
    {"caps_round", 96, 64, {1, 1}, false,
     {"Start=28,32", "End=68,32", "Curvature=0", "Line Width=24", "Style/Color=#2050A0", "Cap Style=Round"},
     {8, 80, 0.03, "two half discs; a 1/8 px drift moves 2.4% of the pixels"}},
    {"caps_projecting", 96, 64, {1, 1}, false,
     {"Start=28,32", "End=68,32", "Curvature=0", "Line Width=24", "Style/Color=#2050A0", "Cap Style=Projecting"},
     {8, 80, 0.035, "square ends; a 1/8 px drift moves 2.9% of the pixels"}},

    // Butt caps, so each dash ends where its length says.
    {"dashes", 128, 80, {1, 1}, false,
     {"Start=16,64", "End=112,16", "Line Width=6", "Style/Color=#2050A0", "Enable Dash=on", "Dash=12", "Gap=6",
      "Dashes/Offset=4", "Cap Style=Butt"},
     {8, 80, 0.035, "every dash end is an edge; a 1/8 px drift moves 2.4% of the pixels"}},

    {"outer_stroke", 128, 80, {1, 1}, false,
     {"Start=20,60", "End=108,20", "Line Width=8", "Style/Color=#2050A0", "Stroke/Enable=on", "Stroke/Width=8"},
     {8, 80, 0.065, "two edges on each side, the outer stroke's and the line's; a 1/8 px drift moves 5.4% of "
                    "the pixels"}},

    // Straight, so the lengths can be read off: main dashes 14 px long (10 + 2 + 2 of square cap)
    // with 12 px gaps; around each the outer stroke (7 px wide) with dashes [13, 13] shifted by
    // 1.5: 20 px long with its caps and 6 px gaps, the first 18.5 px.
    {"dashed_outer_stroke_projecting", 160, 64, {1, 1}, false,
     {"Start=12,32", "End=148,32", "Curvature=0", "Line Width=4", "Style/Color=#2050A0", "Stroke/Enable=on",
      "Stroke/Width=3", "Enable Dash=on", "Dash=10", "Gap=16", "Cap Style=Projecting"},
     {8, 80, 0.06, "two nested edges around every dash; a 1/8 px drift moves 5.0% of the pixels"}},

    // The same Start and End: the Line style's gradient runs along x, the Arc style's along y.
    {"gradient_linear_line", 160, 88, {1, 1}, false,
     {"Start=16,72", "End=144,16", "Line Width=10", "Enable Gradient=on"},
     {8, 80, 0.035, "stop colours interpolated within a level or two, below noise; a 1/8 px drift moves 2.7% "
                    "of the pixels"}},
    {"gradient_linear_arc", 160, 88, {1, 1}, false,
     {"Mode=Arc", "Start=16,72", "End=144,16", "Line Width=10", "Enable Gradient=on"},
     {8, 80, 0.035, "stop colours within noise, as the Line row; a 1/8 px drift moves 2.7% of the pixels"}},
    // Radius 2 × |End − Start| × 0.25 = 70 px: green from there on.
    {"gradient_radial", 160, 88, {1, 1}, false,
     {"Start=16,72", "End=144,16", "Line Width=12", "Enable Gradient=on", "Gradient Type=Radial",
      "Smoothness=25"},
     {8, 80, 0.035, "radial colours in floating point, within noise; a 1/8 px drift moves 2.7% of the pixels"}},

    // Handle lines 3 px wide at 50% over the curve: Start to (86, 60) and (42, 20) to End.
    {"handles", 128, 80, {1, 1}, false,
     {"Start=20,60", "End=108,20", "Line Width=6", "Style/Color=#2050A0", "Handles/Enable=on",
      "Handles/Stroke Width=3"},
     {8, 80, 0.055, "three thin strokes; a 1/8 px drift moves 4.2% of the pixels"}},

    // A dark line at 60% in front of the layer's stripes; the compositing itself is the host's
    // integer arithmetic and does not vary.
    {"composite", 96, 64, {1, 1}, true,
     {"Start=12,52", "End=84,12", "Line Width=10", "Style/Color=#202020", "Opacity=60", "Composite Over Original=on"},
     {8, 80, 0.04, "the layer is exact host arithmetic, only the line's edges move; a 1/8 px drift moves 2.9% "
                   "of the pixels"}},

    // Layer 192 × 128 at 1/2: Start (12, 52), End (84, 12), Line Width 6, dashes 8 and 4, while
    // the outer stroke's own 4 px do not scale (10 px in all).
    {"downsample_half", 192, 128, {1, 2}, false,
     {"Start=24,104", "End=168,24", "Line Width=12", "Style/Color=#2050A0", "Enable Dash=on", "Dash=16", "Gap=8",
      "Stroke/Enable=on", "Stroke/Width=4", "Cap Style=Butt"},
     {8, 80, 0.065, "short dashes inside a small frame; a 1/8 px drift moves 5.1% of the pixels"}},

    // Radius 0.5 × 56 = 28.
    {"arc_plain", 128, 88, {1, 1}, false,
     {"Mode=Arc", "Start=16,16", "End=112,72", "Curvature=50", "Line Width=6", "Style/Color=#2050A0"},
     {8, 80, 0.035, "two legs and one corner; a 1/8 px drift moves 2.5% of the pixels"}},
    // Elbows ending at x = 120, 92, 36, 8 (two drawn, two mirrored), the straight middle line at
    // x = 64; one shared radius 0.5 × 56 / 4 = 7.
    {"arc_symmetric_fan", 128, 88, {1, 1}, false,
     {"Mode=Arc", "Symmetrical=on", "Additional Lines=3", "Start=64,12", "End=120,76", "Curvature=50",
      "Line Width=4", "Style/Color=#2050A0"},
     {8, 80, 0.09, "five thin paths; a 1/8 px drift moves 7.6% of the pixels"}},
    // Three elbows ending at x = 112, 80, 48, drawn over 90%, 65% and 40% of their lengths.
    {"arc_trimmed", 128, 88, {1, 1}, false,
     {"Mode=Arc", "Additional Lines=2", "Start=16,12", "End=112,76", "Curvature=50", "Line Width=4",
      "Style/Color=#2050A0", "Trim Paths/Enable=on", "Trim Paths/End=60"},
     {8, 80, 0.035, "three thin partial paths; a 1/8 px drift moves 2.8% of the pixels"}},

    // Midpoint (80, 48), bend radius 0.5 × 32 = 16.
    {"pipe_plain", 160, 96, {1, 1}, false,
     {"Mode=Pipe", "Start=16,16", "End=144,80", "Curvature=50", "Line Width=6", "Style/Color=#2050A0"},
     {8, 80, 0.03, "legs and two bends; a 1/8 px drift moves 2.3% of the pixels"}},
    // The pipe to (144, 84) drawn from 13.3% to 93.3% of its length, its mirror image to (144, 12)
    // from 0 to 60%.
    {"pipe_trimmed_symmetric", 160, 96, {1, 1}, false,
     {"Mode=Pipe", "Symmetrical=on", "Start=16,48", "End=144,84", "Curvature=50", "Line Width=4",
      "Style/Color=#2050A0", "Trim Paths/Enable=on", "Trim Paths/Start=10", "Trim Paths/End=70"},
     {8, 80, 0.03, "two thin partial runs; a 1/8 px drift moves 2.4% of the pixels"}},
};

}  // namespace

const std::vector<GoldenCase>& goldenCases() { return kCases; }

const GoldenCase* findCase(const std::string& name) {
    for (const GoldenCase& c : kCases) {
        if (name == c.name) return &c;
    }
    return nullptr;
}

hostsim::Image patternLayer(int width, int height) {
    hostsim::Image image{width, height, {}};
    image.rgba.reserve(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool even = (x / 8) % 2 == 0;
            const std::uint8_t alpha = y < height / 2 ? 255 : 128;
            if (even) {
                image.rgba.insert(image.rgba.end(), {224, 192, 64, alpha});
            } else {
                image.rgba.insert(image.rgba.end(), {64, 160, 224, alpha});
            }
        }
    }
    return image;
}

hostsim::Image renderCase(hostsim::Host& host, const GoldenCase& c) {
    hostsim::ProjectSettings project;
    project.width = c.layerWidth;
    project.height = c.layerHeight;
    hostsim::Project p = hostsim::newProject(host.controls(), project);
    hostsim::applyAssignments(p, host.controls(), c.settings);

    const hostsim::Image layer = patternLayer(c.layerWidth, c.layerHeight);
    hostsim::RenderSettings s;
    s.layerWidth = c.layerWidth;
    s.layerHeight = c.layerHeight;
    s.downsample = c.downsample;
    s.input = c.overInput ? &layer : nullptr;
    s.rowPadding = kRowPadding;
    hostsim::RenderResult r = hostsim::renderFrame(host, hostsim::effectInstance(p), s);
    if (r.report.result != PF_Err_NONE) {
        throw hostsim::Error(std::string("case ") + c.name + ": the render failed with " +
                             hostsim::describeError(r.report.result));
    }
    if (!hostsim::isClean(r.report)) {
        throw hostsim::Error(std::string("case ") + c.name + ": the render left this behind:\n" +
                             hostsim::leftoverSummary(r.report));
    }
    return hostsim::toImage(r.output);
}

}  // namespace spanlet::golden
