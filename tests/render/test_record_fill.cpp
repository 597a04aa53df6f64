// Record fill: unit conversions, downsample scaling, flags, limits on bad values, mode adjustments, colours.
#include "host/record_fill.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "support/suite_cache.h"
#include "param_fixture.h"
#include "test_host.h"

namespace spanlet {
namespace {

using test::ParamFixture;

// NaN fails every ordered comparison, so a limit that only asks whether a value is too small or
// too large would let it through. The rows below expect it to land on the lower bound: 0 for
// Additional Lines, 0.1 for Smoothness.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Used with both signs. Converting an infinite or out-of-range double to an integer is undefined
// in C++, so Additional Lines has to be limited before it is truncated; the 1e12 row covers the
// same rule with a finite value.
constexpr double kInf = std::numeric_limits<double>::infinity();

// Plays the host's colour service: turns the 8-bit channels stored in the parameter into floats in
// 0..1, so 51 becomes 51 / 255 = 0.2. The effect reference is ignored, which is why callers here
// may pass null for it.
PF_Err colorFromDef(PF_ProgPtr, const PF_ParamDef* def, PF_PixelFloat* out) {
    // The value sits in a union, so this reads sensible channels only when the definition really
    // is a colour parameter.
    const PF_Pixel& c = def->u.cd.value;
    *out = PF_PixelFloat{c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
    return PF_Err_NONE;
}
// Namespace-scope storage matters: fill takes this object by reference as its default argument.
const PF_ColorParamSuite1 kColors{colorFromDef};

// Runs fillRecord on the fixture's current parameters, so all settings must be made before the
// call. The defaults are full resolution and a colour service that succeeds; a test overrides only
// what it is about.
myParams fill(ParamFixture& f, PF_RationalScale downsample = {1, 1},
              const PF_ColorParamSuite1& colors = kColors) {
    // The braces zero the record first. The colour tests rely on it: a colour nobody writes must
    // read as 0, not as leftover memory.
    myParams p{};
    fillRecord(p, colors, nullptr, downsample, f.params());
    return p;
}

// One row of the conversion table: change some parameters, fill the record at the given scale,
// read back one number and compare. Whatever a row does not set keeps the fixture's default; the
// first Curvature End row, for instance, counts on Line mode with Uniform Curvature already on.
struct FillCase {
    const char* name;
    std::function<void(ParamFixture&)> set;
    // Numerator, then denominator: {1, 2} is half resolution, so a Line Width of 10 becomes 5.
    PF_RationalScale downsample;
    // Returns a double so that counts, flags and fractions share one comparison. Two fields can be
    // packed into one number: span (30, -25) reads as 30 + 1000 * -25 = -24970, and a stroke width
    // of 5 with a dash adjustment of 5 reads as 5005, so an error in either field shows.
    std::function<double(const myParams&)> field;
    // Compared as a double to within a few units in the last place. A record field narrowed to
    // float would fail rows such as 0.3, since 0.3f widened to double is off by about 1e-8.
    double expected;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid. Rows do not depend on each other and can be added or reordered freely.
const std::vector<FillCase>& fillCases() {
    // Some inputs worked through: -(10 * 65536 + 32768) is -688128, and divided by 65536 gives
    // -10.5. Checkbox 0x1FF keeps its low byte 0xFF, so an enabled flag may be 255 rather than 1.
    // Curvature 150 becomes 1.5, which Line keeps and Arc cuts to 0.999; -40 becomes -0.4, which
    // Pipe raises to 0.01.
    static const std::vector<FillCase> cases = {
        // Additional Lines: truncated toward zero, kept inside 0..1000 whatever arrives.
        {"Additional Lines 2.9 truncates to 2", [](ParamFixture& f) { f.slider(kParamAdditionalLines, 2.9); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 2},
        {"Additional Lines 999.99 gives 999", [](ParamFixture& f) { f.slider(kParamAdditionalLines, 999.99); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 999},
        {"Additional Lines 5000 is capped at 1000", [](ParamFixture& f) { f.slider(kParamAdditionalLines, 5000); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 1000},
        {"Additional Lines 1e12 is capped at 1000", [](ParamFixture& f) { f.slider(kParamAdditionalLines, 1e12); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 1000},
        {"Additional Lines +inf is capped at 1000", [](ParamFixture& f) { f.slider(kParamAdditionalLines, kInf); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 1000},
        {"Additional Lines NaN gives 0", [](ParamFixture& f) { f.slider(kParamAdditionalLines, kNaN); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 0},
        {"Additional Lines -inf gives 0", [](ParamFixture& f) { f.slider(kParamAdditionalLines, -kInf); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 0},
        {"Additional Lines -3.5 gives 0", [](ParamFixture& f) { f.slider(kParamAdditionalLines, -3.5); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 0},
        // Smoothness is a fraction never below 0.1.
        {"Smoothness 0 is floored at 0.1", [](ParamFixture& f) { f.slider(kParamSmoothness, 0); },
         {1, 1}, [](const myParams& p) { return p.smoothness; }, 0.1},
        {"Smoothness 50 gives 0.5", [](ParamFixture& f) { f.slider(kParamSmoothness, 50); },
         {1, 1}, [](const myParams& p) { return p.smoothness; }, 0.5},
        {"Smoothness NaN is floored at 0.1", [](ParamFixture& f) { f.slider(kParamSmoothness, kNaN); },
         {1, 1}, [](const myParams& p) { return p.smoothness; }, 0.1},
        // Stagger turns into an overlap.
        {"Stagger 100 gives overlap 0", [](ParamFixture& f) { f.slider(kParamStagger, 100); },
         {1, 1}, [](const myParams& p) { return p.overlap; }, 0},
        {"Stagger 0 gives overlap 1", [](ParamFixture& f) { f.slider(kParamStagger, 0); },
         {1, 1}, [](const myParams& p) { return p.overlap; }, 1},
        {"Stagger 25 gives overlap 0.75", [](ParamFixture& f) { f.slider(kParamStagger, 25); },
         {1, 1}, [](const myParams& p) { return p.overlap; }, 0.75},
        // Percent controls as fractions.
        {"Opacity 50 gives 0.5", [](ParamFixture& f) { f.slider(kParamOpacity, 50); },
         {1, 1}, [](const myParams& p) { return p.opacity; }, 0.5},
        {"Trim Offset -20 gives -0.2", [](ParamFixture& f) { f.slider(kParamTrimOffset, -20); },
         {1, 1}, [](const myParams& p) { return p.trimOffset; }, -0.2},
        {"Handles Opacity 30 gives 0.3", [](ParamFixture& f) { f.slider(kParamHandlesOpacity, 30); },
         {1, 1}, [](const myParams& p) { return p.handlesOpacity; }, 0.3},
        {"End Opacity 40 gives 0.4", [](ParamFixture& f) { f.slider(kParamGradientEndOpacity, 40); },
         {1, 1}, [](const myParams& p) { return p.gradientEndOpacity; }, 0.4},
        // Downsampling scales the line and its dashes, not the outer stroke or the handles.
        {"ratio 1/2 halves Line Width", [](ParamFixture& f) { f.slider(kParamLineWidth, 10); },
         {1, 2}, [](const myParams& p) { return p.lineWidth; }, 5},
        {"ratio 1/2 halves Dash", [](ParamFixture& f) { f.slider(kParamDashLength, 12); },
         {1, 2}, [](const myParams& p) { return p.dashLength; }, 6},
        {"ratio 1/2 halves Gap", [](ParamFixture& f) { f.slider(kParamDashGap, 8); },
         {1, 2}, [](const myParams& p) { return p.dashGap; }, 4},
        {"ratio 1/2 halves Offset", [](ParamFixture& f) { f.slider(kParamDashOffset, -6); },
         {1, 2}, [](const myParams& p) { return p.dashOffset; }, -3},
        {"ratio 1/2 keeps Stroke Width", [](ParamFixture& f) { f.slider(kParamStrokeWidth, 10); },
         {1, 2}, [](const myParams& p) { return p.strokeWidth; }, 10},
        {"ratio 1/2 keeps Handles Stroke Width", [](ParamFixture& f) { f.slider(kParamHandlesWidth, 10); },
         {1, 2}, [](const myParams& p) { return p.handlesWidth; }, 10},
        {"ratio 2/3 is kept as a double", [](ParamFixture&) {},
         {2, 3}, [](const myParams& p) { return p.downsample; }, 2.0 / 3.0},
        {"a zero denominator draws at full resolution", [](ParamFixture& f) { f.slider(kParamLineWidth, 10); },
         {1, 0}, [](const myParams& p) { return p.lineWidth; }, 10},
        // Points from 16.16 fixed point.
        {"Start x 25 × 65536 gives 25", [](ParamFixture& f) { f.fixedPoint(kParamStart, 25 * 65536, 0); },
         {1, 1}, [](const myParams& p) { return p.start.x; }, 25},
        {"negative fixed y gives a negative position",
         [](ParamFixture& f) { f.fixedPoint(kParamStart, 0, -(10 * 65536 + 32768)); },
         {1, 1}, [](const myParams& p) { return p.start.y; }, -10.5},
        {"End y keeps the fraction", [](ParamFixture& f) { f.fixedPoint(kParamEnd, 0, 3 * 65536 + 16384); },
         {1, 1}, [](const myParams& p) { return p.end.y; }, 3.25},
        {"points are not downsampled", [](ParamFixture& f) { f.point(kParamEnd, 80, 0); },
         {1, 2}, [](const myParams& p) { return p.end.x; }, 80},
        // Flags are the checkbox value's low byte.
        {"checkbox 0x100 is off", [](ParamFixture& f) { f.checkbox(kParamSymmetrical, 0x100); },
         {1, 1}, [](const myParams& p) { return p.symmetrical; }, 0},
        {"checkbox 0x1FF is on", [](ParamFixture& f) { f.checkbox(kParamDashEnable, 0x1FF); },
         {1, 1}, [](const myParams& p) { return p.dashEnable; }, 0xFF},
        // Mode adjustments.
        {"Line with Uniform Curvature: Curvature End follows Curvature",
         [](ParamFixture& f) { f.slider(kParamCurvature, 40); f.slider(kParamCurvatureEnd, -300); },
         {1, 1}, [](const myParams& p) { return p.curvatureEnd; }, 0.4},
        {"Line without Uniform Curvature keeps Curvature End",
         [](ParamFixture& f) { f.checkbox(kParamUniformCurvature, 0); f.slider(kParamCurvatureEnd, -300); },
         {1, 1}, [](const myParams& p) { return p.curvatureEnd; }, -3},
        {"Arc turns Uniform Curvature off",
         [](ParamFixture& f) { f.popup(kParamMode, kModeArc); },
         {1, 1}, [](const myParams& p) { return p.uniformCurvature; }, 0},
        {"Arc keeps Curvature End",
         [](ParamFixture& f) { f.popup(kParamMode, kModeArc); f.slider(kParamCurvatureEnd, 20); },
         {1, 1}, [](const myParams& p) { return p.curvatureEnd; }, 0.2},
        {"Arc keeps Additional Lines",
         [](ParamFixture& f) { f.popup(kParamMode, kModeArc); f.slider(kParamAdditionalLines, 5); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 5},
        {"Pipe ignores Additional Lines",
         [](ParamFixture& f) { f.popup(kParamMode, kModePipe); f.slider(kParamAdditionalLines, 5); },
         {1, 1}, [](const myParams& p) { return p.additionalLines; }, 0},
        {"Pipe turns Uniform Curvature off",
         [](ParamFixture& f) { f.popup(kParamMode, kModePipe); },
         {1, 1}, [](const myParams& p) { return p.uniformCurvature; }, 0},
        {"Pipe keeps Curvature End",
         [](ParamFixture& f) { f.popup(kParamMode, kModePipe); f.slider(kParamCurvatureEnd, 20); },
         {1, 1}, [](const myParams& p) { return p.curvatureEnd; }, 0.2},
        // The record comes settled: the rules that follow from the values are applied once.
        {"span is End minus Start",
         [](ParamFixture& f) { f.point(kParamStart, 10, 20); f.point(kParamEnd, 40, -5); },
         {1, 1}, [](const myParams& p) { return p.span.x + 1000 * p.span.y; }, 30 - 25000},
        {"Arc limits Curvature to a corner factor",
         [](ParamFixture& f) { f.popup(kParamMode, kModeArc); f.slider(kParamCurvature, 150); },
         {1, 1}, [](const myParams& p) { return p.curvature; }, 0.999},
        {"Pipe limits Curvature from below",
         [](ParamFixture& f) { f.popup(kParamMode, kModePipe); f.slider(kParamCurvature, -40); },
         {1, 1}, [](const myParams& p) { return p.curvature; }, 0.01},
        {"Line keeps Curvature beyond 100 percent",
         [](ParamFixture& f) { f.slider(kParamCurvature, 150); },
         {1, 1}, [](const myParams& p) { return p.curvature; }, 1.5},
        {"projecting caps hold the outer stroke to the dash gap",
         [](ParamFixture& f) { f.popup(kParamCapStyle, kCapProjecting); f.slider(kParamStrokeWidth, 20); f.slider(kParamDashGap, 5); },
         {1, 1}, [](const myParams& p) { return p.strokeWidth + 1000 * p.dashStrokeAdjust; }, 5 + 5000},
        {"round caps leave the outer stroke and its dashes alone",
         [](ParamFixture& f) { f.popup(kParamCapStyle, kCapRound); f.slider(kParamStrokeWidth, 20); f.slider(kParamDashGap, 5); },
         {1, 1}, [](const myParams& p) { return p.strokeWidth + 1000 * p.dashStrokeAdjust; }, 20},
    };
    return cases;
}

// All rows run in one test. The check is an EXPECT, so a failing row is reported by name and the
// remaining rows still run.
TEST(RecordFill, Conversions) {
    for (const auto& c : fillCases()) {
        // A new fixture for each row keeps one row's settings from leaking into the next.
        ParamFixture f;
        c.set(f);
        const myParams p = fill(f, c.downsample);
        EXPECT_DOUBLE_EQ(c.field(p), c.expected) << c.name;
    }
}

// Checks both the conversation with the host and where each colour ends up. Every colour has a
// different non-zero level in a single channel (0.2, 0.4, 0.6, 0.8, 1.0), so two swapped colours
// cannot pass unnoticed.
TEST(RecordFill, ReadsTheFiveColoursInOrderThroughTheColourService) {
    test::TestHost host;
    ParamFixture f;
    // The host gets the same parameters that fillRecord is given below.
    host.params = f.params();
    // After the leading 255 come red, green and blue: 51 here is the red that must come back as
    // 0.2.
    f.color(kParamStrokeColor, 255, 51, 0, 0);
    f.color(kParamHandlesColor, 255, 0, 102, 0);
    f.color(kParamColor, 255, 0, 0, 153);
    f.color(kParamGradientStartColor, 255, 204, 0, 0);
    f.color(kParamGradientEndColor, 255, 0, 255, 0);
    // The lambda limits the life of the suite cache. The cache releases the suite when it is
    // destroyed, and that must already be in the log when it is compared below; the record is
    // returned by value and outlives it.
    const myParams p = [&] {
        SuiteCache suites(&host.basic);
        const PF_ColorParamSuite1* colors = nullptr;
        // An ASSERT would not compile here, because it returns without a value and this lambda
        // returns a record.
        EXPECT_TRUE(suites.get(kPFColorParamSuite, kPFColorParamSuiteVersion1, colors).ok());
        myParams r{};
        // Only the horizontal scale is passed: the record holds a single downsample factor for
        // both directions.
        fillRecord(r, *colors, host.in.effect_ref, host.in.downsample_x, f.params());
        return r;
    }();
    // The whole log is compared, so a second acquire, an additional colour read or a different
    // order fails the test. One acquire serves all five colours, and the release comes last.
    const std::vector<std::string> calls = {"acquire PF ColorParamSuite", "color 17", "color 23", "color 10",
                                            "color 31", "color 32", "release PF ColorParamSuite"};
    EXPECT_EQ(host.log, calls);
    EXPECT_FLOAT_EQ(p.strokeColor.red, 0.2f);
    EXPECT_FLOAT_EQ(p.handlesColor.green, 0.4f);
    EXPECT_FLOAT_EQ(p.color.blue, 0.6f);
    EXPECT_FLOAT_EQ(p.gradientStartColor.red, 0.8f);
    EXPECT_FLOAT_EQ(p.gradientEndColor.green, 1.0f);
}

// The codes are not consulted: a colour the service leaves alone stays zero, one it writes is kept.
PF_Err refuseColor(PF_ProgPtr, const PF_ParamDef*, PF_PixelFloat*) { return PF_Err_BAD_CALLBACK_PARAM; }
// The opposite of refuseColor: the output is fully written and only then is an error returned,
// which separates ignoring the code from ignoring the colour.
PF_Err writeButComplain(PF_ProgPtr, const PF_ParamDef* def, PF_PixelFloat* out) {
    colorFromDef(nullptr, def, out);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
}

TEST(RecordFill, ColourServiceCodesAreIgnored) {
    struct {
        const char* name;
        // The suite is filled from a single function pointer, so {nullptr} stands for a host that
        // offers the suite without its function. The fill must check the pointer before calling
        // it.
        PF_ColorParamSuite1 suite;
        // Also used for alpha: the fixture's default stroke colour has both red and alpha at full,
        // so 1 means delivered and 0 means never written.
        float expectedRed;
    } cases[] = {
        {"refused colour stays zero", {refuseColor}, 0.0f},
        {"missing function leaves zero", {nullptr}, 0.0f},
        {"delivered colour is kept despite the code", {writeButComplain}, 1.0f},
    };
    for (const auto& c : cases) {
        ParamFixture f;
        const myParams p = fill(f, {1, 1}, c.suite);
        EXPECT_FLOAT_EQ(p.strokeColor.red, c.expectedRed) << c.name;
        EXPECT_FLOAT_EQ(p.strokeColor.alpha, c.expectedRed) << c.name;
        // 10 is the fixture's default Line Width at full resolution. Finding it here shows that a
        // failing colour service does not cut the fill short.
        EXPECT_DOUBLE_EQ(p.lineWidth, 10.0) << c.name << ": the rest is filled all the same";
    }
}

}  // namespace
}  // namespace spanlet
