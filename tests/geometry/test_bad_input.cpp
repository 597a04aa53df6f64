// Bad input for the three styles: degenerate, non-finite and huge values, line counts out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "geometry/frame_paths.h"
#include "geometry_support.h"

namespace spanlet {
namespace {

using namespace test;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// The one curvature value goes into both curvature and curvatureEnd of the record, so a bad value
// reaches both ends of a Line curve.
struct BadCase {
    const char* name;
    A_FloatPoint start, end;
    double curvature;
    std::int32_t additionalLines;
};

// The counts 1000 and 999 pair an even with an odd value, because the odd one adds a middle line
// to a mirrored Arc. The counts 5000 and -5 lie outside the range and are expected to draw like
// 1000 and 0.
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

// The lines a settled record draws, counted by hand from the styles' rules: Line draws the main
// line, every additional one and the mirror; Arc mirrors half the fan, plus the middle line for
// an odd count; Pipe draws one pipe or the mirrored pair.
int linesOf(std::int32_t mode, std::int32_t additional, bool symmetrical) {
    // The count is limited here by hand to 0..1000, apart from settleSettings, so a limit changed
    // there has to be changed here too or the rows with 5000 and -5 fail.
    const int n = additional < 0 ? 0 : (additional > 1000 ? 1000 : additional);
    if (mode == kModeLine) return 1 + n + (symmetrical ? 1 : 0);
    // n / 2 is an integer division and n % 2 adds the remainder back as the middle line: mirrored,
    // 999 gives 2 * (1 + 499) + 1 = 1001 sub-paths and 1000 gives 2 * (1 + 500) + 0 = 1002.
    if (mode == kModeArc) return symmetrical ? 2 * (1 + n / 2) + (n % 2) : 1 + n;
    return symmetrical ? 2 : 1;
}

int moveCount(const Path& path) {
    int n = 0;
    for (const Segment& s : path) n += s.type == PathOp::MoveTo ? 1 : 0;
    return n;
}

TEST(BadInput, EveryStyleBuildsWithoutFaultAndDrawsEachLineOnce) {
    for (const BadCase& c : kBadCases) {
        for (std::int32_t mode : {kModeLine, kModeArc, kModePipe}) {
            for (std::int32_t axis : {kAxisX, kAxisY}) {
                for (bool symmetrical : {false, true}) {
                    for (bool trimmed : {false, true}) {
                        SCOPED_TRACE(std::string(c.name) + ", mode " + std::to_string(mode) + ", axis " +
                                     std::to_string(axis) + (symmetrical ? ", symmetrical" : "") +
                                     (trimmed ? ", trimmed" : ""));
                        myParams p{};
                        p.mode = mode;
                        p.start = c.start;
                        p.end = c.end;
                        p.bezierAxis = axis;
                        p.curvature = c.curvature;
                        p.curvatureEnd = c.curvature;
                        p.symmetrical = symmetrical;
                        p.additionalLines = c.additionalLines;
                        p.trimEnable = trimmed;
                        p.trimStart = 0.1;
                        p.trimEnd = 0.9;
                        p.overlap = 0.3;
                        p.easing = kEasingSine;
                        p.easingType = kEaseInOut;
                        p.orderModifier = kOrderRandom;
                        p.inheritSymmetry = 1;
                        p.handlesEnable = 1;
                        settleSettings(p);
                        PathRecord out;
                        // out is declared before the macro because the macro runs its statement in
                        // a block of its own, and the counts below still need the result. A
                        // failure here ends the whole test, so later combinations are not tried.
                        ASSERT_NO_THROW(out = buildPaths(p));
                        // Untrimmed, every line is one sub-path whatever its points; the handles
                        // show two per line.
                        const int lines = linesOf(mode, mode == kModePipe ? 0 : c.additionalLines, symmetrical);
                        // A trimmed line may get an empty interval and then adds no sub-path, so
                        // this count holds for untrimmed records alone.
                        if (!trimmed) {
                            EXPECT_EQ(moveCount(readPath(out.strokes)), lines);
                        }
                        if (mode == kModeLine) {
                            EXPECT_EQ(moveCount(readPath(out.handles)), 2 * lines);
                        }
                    }
                }
            }
        }
    }
}

TEST(BadInput, UnknownAxisOrModeDrawsNothing) {
    struct Row {
        std::int32_t mode;
        std::int32_t axis;
        bool trimmed;
    };
    // Each row pairs one unknown value with a known one, so neither check can hide behind the
    // other: mode 4 comes with axis X, and axis 3 with mode Line.
    const Row rows[] = {{kModeLine, 3, false}, {kModeLine, 3, true}, {kModeArc, 0, false}, {kModeArc, 3, true},
                        {kModePipe, 3, false}, {kModePipe, -1, true}, {4, kAxisX, false}, {0, kAxisY, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE("mode " + std::to_string(r.mode) + ", axis " + std::to_string(r.axis) +
                     (r.trimmed ? ", trimmed" : ""));
        myParams p{};
        p.mode = r.mode;
        p.end = A_FloatPoint{100, 100};
        p.bezierAxis = r.axis;
        p.curvature = 1.5;
        p.symmetrical = 1;
        p.additionalLines = 2;
        p.trimEnable = r.trimmed;
        // Trim End and overlap at 1 let each line show whole, so trimming cannot be what empties
        // the output. With mirroring and two additional lines switched on as well, the unknown
        // mode or axis is the reason left.
        p.trimEnd = 1.0;
        p.overlap = 1.0;
        p.handlesEnable = 1;
        settleSettings(p);
        const PathRecord out = buildPaths(p);
        EXPECT_TRUE(out.strokes.commands.empty());
        EXPECT_TRUE(out.handles.commands.empty());
    }
}

}  // namespace
}  // namespace spanlet
