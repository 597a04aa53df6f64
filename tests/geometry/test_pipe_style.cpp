// Pipe style: the point-symmetric run, its trimming by length and the mirrored pair.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "geometry/pipe_style.h"
#include "geometry_support.h"

namespace spanlet {
namespace {

using namespace test;

constexpr double kPi = 3.141592653589793;
constexpr double k25 = 25 * kKappa;

// A record as the fill hands it to the Pipe branch: settled, so Curvature is limited.
struct PipeFrame {
    myParams p{};
    PathRecord out;

    PipeFrame(A_FloatPoint start, A_FloatPoint end, std::int32_t axis, double curvature = 0.5) {
        p.mode = kModePipe;
        p.start = start;
        p.end = end;
        p.bezierAxis = axis;
        p.curvature = curvature;
        p.overlap = 0.5;
        p.easing = kEasingNone;
        p.orderModifier = kOrderNone;
    }
    void trim(double start, double end, double offset = 0.0) {
        p.trimEnable = 1;
        p.trimStart = start;
        p.trimEnd = end;
        p.trimOffset = offset;
    }
    void run() {
        settleSettings(p);
        pipeBranch(p, out);
    }
    Path path() const { return readPath(out.strokes); }
};

// S = (0, 0), E = (200, 100), axis X, c = 0.5: M = (100, 50), r = 25. The run passes through M
// between the two bends.
const A_FloatPoint kP1{75, 0}, kK1{75 + k25, 0}, kK2{100, 25 - k25}, kP2{100, 25};
const A_FloatPoint kP2r{100, 75}, kK2r{100, 75 + k25}, kK1r{125 - k25, 100}, kP1r{125, 100};
const Path kRunX = {moveTo(0, 0),
                    lineTo(75, 0),
                    curveTo(kK1.x, kK1.y, kK2.x, kK2.y, 100, 25),
                    lineTo(100, 50),
                    lineTo(100, 75),
                    curveTo(kK2r.x, kK2r.y, kK1r.x, kK1r.y, 125, 100),
                    lineTo(200, 100)};
// S = (0, 0), E = (100, 200), axis Y: the same run with x and y exchanged.
const Path kRunY = {moveTo(0, 0),
                    lineTo(0, 75),
                    curveTo(0, 75 + k25, 25 - k25, 100, 25, 100),
                    lineTo(50, 100),
                    lineTo(75, 100),
                    curveTo(75 + k25, 100, 100, 125 - k25, 100, 125),
                    lineTo(100, 200)};

TEST(PipeBranch, UntrimmedRun) {
    struct Row {
        const char* name;
        A_FloatPoint end;
        std::int32_t axis;
        Path expected;
    };
    const Row rows[] = {
        {"axis X", {200, 100}, kAxisX, kRunX},
        {"axis Y", {100, 200}, kAxisY, kRunY},
        // r = 0: the bends collapse onto M, the run stays S -> M -> E.
        {"start and end level, axis X",
         {200, 0},
         kAxisX,
         {moveTo(0, 0), lineTo(100, 0), curveTo(100, 0, 100, 0, 100, 0), lineTo(100, 0), lineTo(100, 0),
          curveTo(100, 0, 100, 0, 100, 0), lineTo(200, 0)}},
        {"start equals end",
         {0, 0},
         kAxisX,
         {moveTo(0, 0), lineTo(0, 0), curveTo(0, 0, 0, 0, 0, 0), lineTo(0, 0), lineTo(0, 0), curveTo(0, 0, 0, 0, 0, 0),
          lineTo(0, 0)}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PipeFrame f({0, 0}, r.end, r.axis);
        f.run();
        EXPECT_EQ(comparePaths(f.path(), r.expected), "");
    }
}

TEST(DrawPipe, TrimmedByLength) {
    // Each half is 75 + 12.5 pi + 25 long; T = 100 + 12.5 pi.
    const double t = 100 + 12.5 * kPi;
    const auto bend = [](double u0, double u1) { return referencePiece(kP1, kK1, kK2, kP2, u0, u1); };
    struct Row {
        const char* name;
        double t0, t1;
        Path expected;
    };
    const Row rows[] = {
        {"whole run: one move at S", 0, 1, kRunX},
        // From half a half into the first leg to half a half into the second: 0.5 T - 75 - 12.5 pi
        // = 25 - 6.25 pi along the last leg, passing M without a move.
        {"middle half",
         0.25,
         0.75,
         {moveTo(0.5 * t, 0), lineTo(75, 0), curveTo(kK1.x, kK1.y, kK2.x, kK2.y, 100, 25), lineTo(100, 50),
          lineTo(100, 75), curveTo(kK2r.x, kK2r.y, kK1r.x, kK1r.y, 125, 100), lineTo(150 - 6.25 * kPi, 100)}},
        {"first half only",
         0,
         0.5,
         {moveTo(0, 0), lineTo(75, 0), curveTo(kK1.x, kK1.y, kK2.x, kK2.y, 100, 25), lineTo(100, 50)}},
        {"second half only",
         0.5,
         1,
         {moveTo(100, 50), lineTo(100, 75), curveTo(kK2r.x, kK2r.y, kK1r.x, kK1r.y, 125, 100),
          lineTo(200, 100)}},
        // 2 x 0.4 T = 0.8 T, past the 75 long leg and 12.5 pi of bend: into the bend at
        // u = (0.8 T - 75) / 12.5 pi.
        {"inside the first bend",
         0,
         0.4,
         {moveTo(0, 0), lineTo(75, 0), curveToPiece(bend(0, (0.8 * t - 75) / (12.5 * kPi)))}},
        {"empty", 0.3, 0.3, {}},
        {"reversed", 0.6, 0.4, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PipeFrame f({0, 0}, {200, 100}, kAxisX);
        f.trim(r.t0, r.t1);
        f.run();
        EXPECT_EQ(comparePaths(f.path(), r.expected), "");
    }
}

TEST(DrawPipe, StraightRunTrimmedAcrossTheMiddleStartsAgainAtM) {
    // r = 0: the first leg covers the whole first half, the last leg the whole second half.
    PipeFrame f({0, 50}, {200, 50}, kAxisX);
    f.trim(0.25, 0.75);
    f.run();
    EXPECT_EQ(comparePaths(f.path(), {moveTo(50, 50), lineTo(100, 50), moveTo(100, 50), lineTo(150, 50)}),
              "");
}

TEST(DrawPipe, ZeroLengthRunTrimmedAddsNothing) {
    PipeFrame f({30, 40}, {30, 40}, kAxisY);
    f.trim(0, 1);
    f.run();
    EXPECT_TRUE(f.path().empty());
}

TEST(PipeBranch, CurvatureLimitKeepsAStubOfStraight) {
    struct Row {
        double curvature, expected;
    };
    const Row rows[] = {{1.0, 0.999}, {3.0, 0.999}, {0.0, 0.01}, {-1.0, 0.01}, {0.4, 0.4}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.curvature);
        PipeFrame f({0, 0}, {200, 100}, kAxisX, r.curvature);
        f.run();
        EXPECT_DOUBLE_EQ(f.p.curvature, r.expected);
        // The middle half-leg keeps (1 - c) of the smaller half-extent, 50: the first bend ends
        // at P2, that far short of M (y = 50).
        const Path path = f.path();
        ASSERT_GE(path.size(), 3u);
        EXPECT_NEAR(50 - path[2].points.back().y, (1 - r.expected) * 50, 1e-9);
    }
}

TEST(PipeBranch, SingleTrimmedPipeIgnoresTheMultiLineControls) {
    // Start 25 % + Offset 25 %, End 75 % + 25 %: the second half, however stagger, easing and order
    // are set.
    PipeFrame f({0, 0}, {200, 100}, kAxisX);
    f.trim(0.25, 0.75, 0.25);
    f.p.overlap = 0.0;
    f.p.easing = kEasingQuint;
    f.p.orderModifier = kOrderReverse;
    f.run();
    EXPECT_EQ(comparePaths(f.path(), {moveTo(100, 50), lineTo(100, 75),
                                      curveTo(kK2r.x, kK2r.y, kK1r.x, kK1r.y, 125, 100), lineTo(200, 100)}),
              "");
}

Path mirroredX(const Path& path, double axisX) {
    Path out = path;
    for (Segment& s : out)
        for (A_FloatPoint& pt : s.points) pt.x = 2 * axisX - pt.x;
    return out;
}

Path mirroredY(const Path& path, double axisY) {
    Path out = path;
    for (Segment& s : out)
        for (A_FloatPoint& pt : s.points) pt.y = 2 * axisY - pt.y;
    return out;
}

TEST(PipeBranch, SymmetricalPairIsMirroredAboutTheAxisLineThroughStart) {
    struct Row {
        const char* name;
        std::int32_t axis;
        A_FloatPoint start, end;
    };
    const Row rows[] = {{"axis X: about the horizontal", kAxisX, {20, 30}, {220, 130}},
                        {"axis Y: about the vertical", kAxisY, {20, 30}, {120, 230}}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PipeFrame f(r.start, r.end, r.axis);
        f.p.symmetrical = 1;
        f.run();
        const std::vector<Path> subs = subPaths(f.path());
        ASSERT_EQ(subs.size(), 2u);
        const Path expectedSecond =
            r.axis == kAxisX ? mirroredY(subs[0], r.start.y) : mirroredX(subs[0], r.start.x);
        EXPECT_EQ(comparePaths(subs[1], expectedSecond), "");
        // The first run really goes from Start to End.
        EXPECT_NEAR(subs[0].back().points.back().x, r.end.x, kPathTolerance);
        EXPECT_NEAR(subs[0].back().points.back().y, r.end.y, kPathTolerance);
    }
}

TEST(PipeBranch, SymmetricalPairTakesEntriesZeroAndOne) {
    // Stagger 100 %, Trim End 50 %: entry 0 is (0, 1), entry 1 is (0, 0).
    struct Row {
        const char* name;
        std::int32_t order;
        double visibleEndY;
    };
    const Row rows[] = {{"plain: the first pipe", kOrderNone, 100},
                        {"reversed: the mirrored pipe", kOrderReverse, -100}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        PipeFrame f({0, 0}, {200, 100}, kAxisX);
        f.p.symmetrical = 1;
        f.trim(0, 0.5);
        f.p.overlap = 0.0;
        f.p.orderModifier = r.order;
        f.run();
        const std::vector<Path> subs = subPaths(f.path());
        ASSERT_EQ(subs.size(), 1u);
        EXPECT_NEAR(subs[0].back().points.back().x, 200, kPathTolerance);
        EXPECT_NEAR(subs[0].back().points.back().y, r.visibleEndY, kPathTolerance);
    }
}

}  // namespace
}  // namespace spanlet
