// Bad input for the three styles: degenerate, non-finite and huge values, line counts out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "geometry/arc_style.h"
#include "geometry/line_style.h"
#include "geometry/param_index.h"
#include "geometry/pipe_style.h"
#include "geometry_support.h"

namespace spanlet {
namespace {

using namespace test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

struct BadCase {
    const char* name;
    A_FloatPoint start, end;
    double curvature;
    std::int32_t additionalLines;
};

const BadCase kBadCases[] = {
    {"start equals end", {40, 40}, {40, 40}, 0.5, 2},
    {"start and end level", {0, 40}, {300, 40}, 0.5, 3},
    {"start and end plumb", {40, 0}, {40, 300}, 0.5, 3},
    {"NaN start", {kNaN, 10}, {100, 100}, 0.5, 1},
    {"infinite end", {0, 0}, {kInf, -kInf}, 0.5, 1},
    {"NaN curvature", {0, 0}, {100, 100}, kNaN, 1},
    {"infinite curvature", {0, 0}, {100, 100}, -kInf, 1},
    {"curvature far outside its range", {0, 0}, {100, 100}, 1e300, 1},
    {"huge coordinates", {-1e300, 1e300}, {1e300, -1e300}, 0.5, 1},
    {"1000 additional lines", {0, 0}, {500, 300}, 0.5, 1000},
    {"999 additional lines", {0, 0}, {500, 300}, 0.5, 999},
    {"more lines than the control allows", {0, 0}, {500, 300}, 0.5, 5000},
    {"negative line count", {0, 0}, {500, 300}, 0.5, -5},
};

// How many intervals the branch used: every one is read through a bounds-tested access, so a
// throw would mean an index out of range, and an exact count means none was skipped or reused.
std::int32_t intervalsUsed(const myParams& p) {
    if (p.mode == kModeLine) return p.lineIndex;
    if (p.mode == kModePipe) return p.symmetrical ? 2 : 0;
    const std::int32_t n = p.arcLineTotal - 1;  // the full count of additional lines, if any
    const bool middle = p.symmetrical && n > 0 && n % 2 == 1;
    return p.lineIndex + p.mirrorIndex + (middle ? 1 : 0);
}

TEST(BadInput, EveryStyleBuildsWithoutFaultAndUsesEachIntervalOnce) {
    for (const BadCase& c : kBadCases) {
        for (std::int32_t mode : {kModeLine, kModeArc, kModePipe}) {
            for (std::int32_t axis : {kAxisX, kAxisY}) {
                for (bool symmetrical : {false, true}) {
                    for (bool trimmed : {false, true}) {
                        SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode) + ", axis " +
                                     std::to_string(axis) + (symmetrical ? ", symmetrical" : "") +
                                     (trimmed ? ", trimmed" : ""));
                        Canvas canvas;
                        ParamArray params;
                        // Fixed point cannot hold the non-finite and huge cases; the re-read values
                        // only need to be finite.
                        params.setPoint(kParamStart, 0, 0);
                        params.setPoint(kParamEnd, 100, 100);
                        myParams p{};
                        p.mode = mode;
                        p.start = c.start;
                        p.end = c.end;
                        p.span = A_FloatPoint{c.end.x - c.start.x, c.end.y - c.start.y};
                        p.bezierAxis = axis;
                        p.curvature = c.curvature;
                        p.curvatureEnd = c.curvature;
                        p.symmetrical = symmetrical;
                        p.additionalLines = mode == kModePipe ? 0 : c.additionalLines;
                        p.trimEnable = trimmed;
                        p.trimStart = 0.1;
                        p.trimEnd = 0.9;
                        p.overlap = 0.3;
                        p.easing = kEasingSine;
                        p.easingType = kEaseInOut;
                        p.orderModifier = kOrderRandom;
                        p.inheritSymmetry = 1;
                        p.handlesEnable = 1;
                        canvas.attach(p);
                        if (mode == kModeLine) {
                            ASSERT_NO_THROW(lineBranch(&p, params.get()));
                        } else if (mode == kModeArc) {
                            ASSERT_NO_THROW(arcBranch(&p, params.get()));
                        } else {
                            ASSERT_NO_THROW(pipeBranch(&p));
                        }
                        if (trimmed && (mode != kModePipe || symmetrical)) {
                            EXPECT_LE(p.lineCount, 1002);
                            EXPECT_EQ(intervalsUsed(p), p.lineCount);
                        }
                    }
                }
            }
        }
    }
}

TEST(BadInput, UnknownAxisDrawsNothing) {
    // Nothing is drawn, but what does not depend on the axis still reaches the record: the
    // limited curvature in Arc and Pipe style and, when trimming, one interval per line.
    struct Row {
        std::int32_t mode;
        bool trimmed;
        double curvature;  // as the record holds it afterwards
        std::int32_t lineCount;
    };
    const Row rows[] = {{kModeLine, false, 1.5, 0},   {kModeLine, true, 1.5, 4},
                        {kModeArc, false, 0.999, 0},  {kModeArc, true, 0.999, 4},
                        {kModePipe, false, 0.999, 0}, {kModePipe, true, 0.999, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + (r.trimmed ? ", trimmed" : ""));
        Canvas canvas;
        ParamArray params;
        myParams p{};
        p.mode = r.mode;
        p.end = A_FloatPoint{100, 100};
        p.span = p.end;
        p.bezierAxis = 3;
        p.curvature = 1.5;
        p.symmetrical = 1;
        p.additionalLines = r.mode == kModePipe ? 0 : 2;
        p.trimEnable = r.trimmed;
        p.trimEnd = 1.0;
        p.overlap = 1.0;
        canvas.attach(p);
        if (r.mode == kModeLine) lineBranch(&p, params.get());
        if (r.mode == kModeArc) arcBranch(&p, params.get());
        if (r.mode == kModePipe) pipeBranch(&p);
        EXPECT_TRUE(readPath(canvas.cr()).empty());
        EXPECT_EQ(p.curvature, r.curvature);
        EXPECT_EQ(p.lineCount, r.lineCount);
        EXPECT_EQ(p.intervals.size(), static_cast<std::size_t>(r.lineCount));
        // With nothing mirrored, End stays where it was.
        EXPECT_EQ(p.end.y, 100);
        EXPECT_EQ(p.end.x, 100);
    }
}

}  // namespace
}  // namespace spanlet
