// Line style: control points, the drawLine builder and the fan and mirror of the Line branch.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "geometry/line_style.h"
#include "geometry_support.h"

namespace spanlet {
namespace {

using namespace test;

// A record as the fill hands it to the Line branch: span already set.
myParams lineRecord(A_FloatPoint start, A_FloatPoint end, std::int32_t axis, double c1, double c2) {
    // The braces zero the record, so mirroring, additional lines, trimming and handles stay off
    // until a test turns them on.
    myParams p{};
    p.mode = kModeLine;
    p.start = start;
    p.end = end;
    // The tests below call the builders without settleSettings, so the span has to be filled in
    // here; left at zero, it would put the control points on the ends.
    p.span = A_FloatPoint{end.x - start.x, end.y - start.y};
    p.bezierAxis = axis;
    p.curvature = c1;
    p.curvatureEnd = c2;
    p.overlap = 0.5;
    p.easing = kEasingNone;
    p.orderModifier = kOrderNone;
    return p;
}

// The first control is Start plus c1 times the span along the axis, the second is End minus c2
// times it; across the axis each keeps the coordinate of its own end. In the axis Y row both come
// out level: 20 + 0.25 * 50 = 32.5 and 70 - 0.75 * 50 = 32.5.
TEST(LineControlPoints, PulledAlongTheAxis) {
    struct Row {
        const char* name;
        std::int32_t axis;
        double c1, c2;
        A_FloatPoint control1, control2;
    };
    // A = (10, 20), D = (110, 70), span (100, 50).
    const Row rows[] = {
        {"axis X, 100 percent: level with the other end", kAxisX, 1.0, 1.0, {110, 20}, {10, 70}},
        {"axis X, negative: behind the start", kAxisX, -0.5, 0.0, {-40, 20}, {110, 70}},
        {"axis X, beyond 100 percent is not limited", kAxisX, 2.0, 0.25, {210, 20}, {85, 70}},
        {"axis Y", kAxisY, 0.25, 0.75, {10, 32.5}, {110, 32.5}},
        {"0 percent coincides with the ends", kAxisY, 0.0, 0.0, {10, 20}, {110, 70}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const myParams p = lineRecord({10, 20}, {110, 70}, r.axis, r.c1, r.c2);
        const LineCurve c = buildLineControlPoints(p, p.start, p.end, p.span);
        EXPECT_DOUBLE_EQ(c.control1.x, r.control1.x);
        EXPECT_DOUBLE_EQ(c.control1.y, r.control1.y);
        EXPECT_DOUBLE_EQ(c.control2.x, r.control2.x);
        EXPECT_DOUBLE_EQ(c.control2.y, r.control2.y);
    }
}

// drawLine on hand-placed points S, K1, K2, E.
const LineCurve kPlaced{{1, 2}, {5, 2}, {9, 12}, {7, 12}};

// kPlaced lists its points as start, first control, end, second control. They are fixed by hand,
// so c1 and c2 do not move the curve here and merely decide whether drawLine takes the straight or
// the curved branch.
myParams placedLine(double c1, double c2, bool uniform) {
    myParams p = lineRecord({1, 2}, {9, 12}, kAxisX, c1, c2);
    p.uniformCurvature = uniform;
    return p;
}

TEST(DrawLine, UntrimmedStraightOrCurved) {
    struct Row {
        const char* name;
        bool uniform;
        double c1, c2;
        bool straight;
    };
    // Bounds are strict: 0.01 is not below 0.01.
    const Row rows[] = {
        {"both inside 1 percent", false, 0.005, -0.005, true},
        {"end at exactly 1 percent", false, 0.005, 0.01, false},
        {"start at exactly -1 percent", false, -0.01, 0.0, false},
        {"uniform tests only Curvature", true, 0.0, 0.5, true},
        {"uniform at 1 percent", true, 0.01, 0.0, false},
        {"ordinary curve", false, 0.75, 0.75, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const myParams p = placedLine(r.c1, r.c2, r.uniform);
        PathRecord out;
        // The interval (0, 0) would be empty in a trimmed record, so a drawn path shows that
        // drawLine ignores it while trimming is off.
        drawLine(p, kPlaced, A_FloatPoint{0, 0}, out);
        const Path expected =
            r.straight ? Path{moveTo(1, 2), lineTo(9, 12)} : Path{moveTo(1, 2), curveTo(5, 2, 7, 12, 9, 12)};
        EXPECT_EQ(comparePaths(readPath(out.strokes), expected), "");
    }
}

TEST(DrawLine, TrimmedDrawsTheMiddlePieceOnly) {
    const A_FloatPoint s{1, 2}, k1{5, 2}, k2{7, 12}, e{9, 12};
    struct Row {
        const char* name;
        A_FloatPoint interval;
        Path expected;
    };
    // An interval whose start is not below its end draws nothing. The reversed row matters because
    // splitCubicAtT returns a backwards piece for cuts such as 0.6 and 0.4, so drawLine has to
    // compare the two cuts itself.
    const Row rows[] = {
        {"whole curve", {0, 1}, {moveTo(1, 2), curveTo(5, 2, 7, 12, 9, 12)}},
        {"middle half",
         {0.25, 0.75},
         {moveTo(referencePiece(s, k1, k2, e, 0.25, 0.75)[0].x,
                 referencePiece(s, k1, k2, e, 0.25, 0.75)[0].y),
          curveToPiece(referencePiece(s, k1, k2, e, 0.25, 0.75))}},
        {"empty", {0.25, 0.25}, {}},
        {"reversed", {0.6, 0.4}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // Nearly straight: the trimmed branch has no straight-line shortcut.
        myParams p = placedLine(0.001, 0.001, false);
        p.trimEnable = 1;
        p.handlesEnable = 1;
        PathRecord out;
        drawLine(p, kPlaced, r.interval, out);
        EXPECT_EQ(comparePaths(readPath(out.strokes), r.expected), "");
        // The handles stay whole and are drawn even when nothing of the line is.
        EXPECT_EQ(comparePaths(readPath(out.handles), {moveTo(1, 2), lineTo(5, 2), moveTo(7, 12), lineTo(9, 12)}),
                  "");
    }
}

// ends holds y values for axis X and x values for axis Y, and its length also fixes how many
// curves are expected.
struct FanCase {
    const char* name;
    std::int32_t axis;
    bool symmetrical;
    std::int32_t additional;
    std::vector<double> ends;  // the moving coordinate of each curve's end, in drawing order
};

// Start (0, 0), End (100, 100): axis X fans out along y, axis Y along x.
const FanCase kFanCases[] = {
    {"axis X, three lines", kAxisX, false, 3, {100, 75, 50, 25}},
    {"axis X, three lines, symmetrical: step doubled", kAxisX, true, 3, {100, 50, 0, -50, -100}},
    {"axis X, symmetrical only", kAxisX, true, 0, {100, -100}},
    {"axis Y, three lines", kAxisY, false, 3, {100, 75, 50, 25}},
    {"axis Y, one line, symmetrical", kAxisY, true, 1, {100, 0, -100}},
    {"single line", kAxisY, false, 0, {100}},
};

// The ends are evenly spaced. With three additional lines on one side the step is 100 / 4 = 25,
// giving 100, 75, 50, 25. Mirrored, the fan spans 200, so the step is 50 and the ends run 100, 50,
// 0, -50, with the mirror of the main line at -100 drawn last.
TEST(LineBranch, FanAndMirrorFromStart) {
    for (const FanCase& c : kFanCases) {
        SCOPED_TRACE(c.name);
        myParams p = lineRecord({0, 0}, {100, 100}, c.axis, 0.5, 0.25);
        p.symmetrical = c.symmetrical;
        p.additionalLines = c.additional;
        p.handlesEnable = 1;
        PathRecord out;
        lineBranch(p, out);

        // Every curve leaves Start with the same first control; the second control moves with the end.
        Path expected;
        Path expectedHandles;
        for (double v : c.ends) {
            const A_FloatPoint end = c.axis == kAxisX ? A_FloatPoint{100, v} : A_FloatPoint{v, 100};
            // Along the axis the first control lies at 0.5 * 100 = 50 and the second at 100 - 0.25
            // * 100 = 75. Across it they take the coordinate of Start and of the moving end, so
            // each curve leaves and arrives parallel to the axis.
            const A_FloatPoint k1 = c.axis == kAxisX ? A_FloatPoint{50, 0} : A_FloatPoint{0, 50};
            const A_FloatPoint k2 = c.axis == kAxisX ? A_FloatPoint{75, v} : A_FloatPoint{v, 75};
            expected.push_back(moveTo(0, 0));
            expected.push_back(curveTo(k1.x, k1.y, k2.x, k2.y, end.x, end.y));
            for (const Segment& s :
                 {moveTo(0, 0), lineTo(k1.x, k1.y), moveTo(k2.x, k2.y), lineTo(end.x, end.y)})
                expectedHandles.push_back(s);
        }
        EXPECT_EQ(comparePaths(readPath(out.strokes), expected), "");
        EXPECT_EQ(comparePaths(readPath(out.handles), expectedHandles), "");
    }
}

// Intervals go to the curves in drawing order, and a curve that draws nothing still uses one up;
// otherwise the second curve of the reversed row would get the empty interval again.
TEST(LineBranch, EachCallTakesTheNextInterval) {
    // Two lines at stagger 100 %, Trim End 50 %: the plain order is (0, 1), (0, 0).
    struct Row {
        const char* name;
        std::int32_t order;
        Path expected;
    };
    const Row rows[] = {
        {"plain: the first curve is whole, the second empty",
         kOrderNone,
         {moveTo(0, 0), curveTo(50, 0, 75, 100, 100, 100)}},
        {"reversed: the first empty, the second whole",
         kOrderReverse,
         {moveTo(0, 0), curveTo(50, 0, 75, 50, 100, 50)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        myParams p = lineRecord({0, 0}, {100, 100}, kAxisX, 0.5, 0.25);
        p.additionalLines = 1;
        p.trimEnable = 1;
        p.trimEnd = 0.5;
        // Overlap 0 is the stagger of 100 %: each of the two lines has its own half of the trim
        // range, so Trim End 0.5 finishes the first and has not begun the second.
        p.overlap = 0.0;
        p.orderModifier = r.order;
        PathRecord out;
        lineBranch(p, out);
        EXPECT_EQ(comparePaths(readPath(out.strokes), r.expected), "");
    }
}

}  // namespace
}  // namespace spanlet
