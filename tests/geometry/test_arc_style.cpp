// Arc style: elbow geometry, mirrored copies, trimming by length, fans and the middle line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/arc_style.h"
#include "geometry_support.h"

namespace spanlet {
namespace {

using namespace test;

constexpr double kPi = 3.141592653589793;
constexpr double k50 = 50 * kKappa;

// A record as the fill hands it to the Arc branch: settled, so Curvature is limited.
struct ArcFrame {
    myParams p{};
    PathRecord out;

    ArcFrame(A_FloatPoint start, A_FloatPoint end, std::int32_t axis, double curvature = 0.5) {
        p.mode = kModeArc;
        p.start = start;
        p.end = end;
        p.bezierAxis = axis;
        p.curvature = curvature;
        p.overlap = 0.5;
        p.easing = kEasingNone;
        p.orderModifier = kOrderNone;
    }
    void run() {
        settleSettings(p);
        arcBranch(p, out);
    }
    Path path() const { return readPath(out.strokes); }
};

// The worked elbows from (100, 100) to (300, 200) at Curvature 50 %: r = 50.
const Path kElbowX = {moveTo(100, 100), lineTo(250, 100), curveTo(250 + k50, 100, 300, 150 - k50, 300, 150),
                      lineTo(300, 200)};
const Path kMirrorX = {moveTo(100, 100), lineTo(-50, 100),
                       curveTo(-50 - k50, 100, -100, 150 - k50, -100, 150), lineTo(-100, 200)};
const Path kElbowY = {moveTo(100, 100), lineTo(100, 150), curveTo(100, 150 + k50, 150 - k50, 200, 150, 200),
                      lineTo(300, 200)};
const Path kMirrorY = {moveTo(100, 100), lineTo(100, 50), curveTo(100, 50 - k50, 150 - k50, 0, 150, 0),
                       lineTo(300, 0)};

Path joined(Path a, const Path& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST(ArcBranch, WorkedElbowsAndTheirMirrors) {
    struct Row {
        const char* name;
        std::int32_t axis;
        bool symmetrical;
        Path expected;
    };
    const Row rows[] = {
        {"axis X", kAxisX, false, kElbowX},
        {"axis X, mirrored about the vertical through Start", kAxisX, true, joined(kElbowX, kMirrorX)},
        {"axis Y", kAxisY, false, kElbowY},
        {"axis Y, mirrored about the horizontal through Start", kAxisY, true, joined(kElbowY, kMirrorY)},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ArcFrame f({100, 100}, {300, 200}, r.axis);
        f.p.symmetrical = r.symmetrical;
        f.run();
        EXPECT_EQ(comparePaths(f.path(), r.expected), "");
    }
}

TEST(ArcBranch, CurvatureIsLimitedWhenTheRecordIsSettled) {
    struct Row {
        double curvature, expected;
    };
    // The factor runs 0.01..0.99, then jumps to 0.999, never 1.
    const Row rows[] = {{1.0, 0.999}, {1.5, 0.999}, {0.995, 0.999}, {0.99, 0.99},
                        {0.5, 0.5},   {0.0, 0.01},  {-2.0, 0.01},   {std::nan(""), 0.01}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.curvature);
        ArcFrame f({100, 100}, {300, 200}, kAxisX, r.curvature);
        f.run();
        EXPECT_DOUBLE_EQ(f.p.curvature, r.expected);
        // The radius is the factor times the smaller extent, dy = 100: the first leg ends r
        // short of x = 300.
        const Path path = f.path();
        ASSERT_GE(path.size(), 2u);
        EXPECT_NEAR(path[1].points[0].x, 300 - r.expected * 100, 1e-9);
    }
}

TEST(ArcBranch, StartAndEndLevelGiveASharpCorner) {
    ArcFrame f({100, 100}, {300, 100}, kAxisX);
    f.run();
    // A zero radius: the corner and the second leg collapse onto (300, 100).
    EXPECT_EQ(comparePaths(f.path(), {moveTo(100, 100), lineTo(300, 100), curveTo(300, 100, 300, 100, 300, 100),
                                      lineTo(300, 100)},
                           0.0),
              "");
}

TEST(DrawTrimmedArc, VisiblePartByLength) {
    // Axis X elbow: legs 150 and 50, corner 25 pi, T = 200 + 25 pi.
    const A_FloatPoint b{250, 100}, k1{250 + k50, 100}, k2{300, 150 - k50}, c{300, 150};
    const auto corner = [&](double u0, double u1) { return referencePiece(b, k1, k2, c, u0, u1); };
    // Axis Y elbow: legs 50 and 150.
    const A_FloatPoint by{100, 150}, k1y{100, 150 + k50}, k2y{150 - k50, 200}, cy{150, 200};
    const auto cornerY = [&](double u0, double u1) { return referencePiece(by, k1y, k2y, cy, u0, u1); };
    struct Row {
        const char* name;
        std::int32_t axis;
        double t0, t1;
        Path expected;
    };
    const Row rows[] = {
        {"whole elbow", kAxisX, 0, 1, kElbowX},
        // s0 = T/4 = 50 + 6.25 pi into the first leg; the corner up to u = (0.75 T - 150) / 25 pi = 0.75.
        {"middle half, axis X",
         kAxisX,
         0.25,
         0.75,
         {moveTo(150 + 6.25 * kPi, 100), lineTo(250, 100), curveToPiece(corner(0, 0.75))}},
        // 0.9 T - (150 + 25 pi) = 30 - 2.5 pi into the second leg.
        {"tail, axis X", kAxisX, 0.9, 1, {moveTo(300, 180 - 2.5 * kPi), lineTo(300, 200)}},
        // From u = (0.6 T - 150) / 25 pi in the corner to 40 - 1.25 pi into the second leg.
        {"corner and part of the second leg",
         kAxisX,
         0.6,
         0.95,
         {moveTo(corner((0.6 * (200 + 25 * kPi) - 150) / (25 * kPi), 1)[0].x,
                 corner((0.6 * (200 + 25 * kPi) - 150) / (25 * kPi), 1)[0].y),
          curveToPiece(corner((0.6 * (200 + 25 * kPi) - 150) / (25 * kPi), 1)),
          lineTo(300, 190 - 1.25 * kPi)}},
        {"first leg only",
         kAxisX,
         0.1,
         0.3,
         {moveTo(100 + 0.1 * (200 + 25 * kPi), 100), lineTo(100 + 0.3 * (200 + 25 * kPi), 100)}},
        // Axis Y: T/4 = 50 + 6.25 pi is past the 50 long first leg: the corner from u = 0.25.
        {"middle half, axis Y",
         kAxisY,
         0.25,
         0.75,
         {moveTo(cornerY(0.25, 1)[0].x, cornerY(0.25, 1)[0].y), curveToPiece(cornerY(0.25, 1)),
          lineTo(250 - 6.25 * kPi, 200)}},
        {"empty", kAxisX, 0.5, 0.5, {}},
        {"reversed", kAxisX, 0.7, 0.2, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ArcFrame f({100, 100}, {300, 200}, r.axis);
        f.p.trimEnable = 1;
        f.p.trimStart = r.t0;
        f.p.trimEnd = r.t1;
        f.run();
        EXPECT_EQ(comparePaths(f.path(), r.expected), "");
    }
}

TEST(ArcBranch, FanSharesTheNarrowedRadius) {
    // Spacing (300 / 3, 100): r = 50 for the main line and both additional ones.
    ArcFrame f({0, 0}, {300, 100}, kAxisX);
    f.p.additionalLines = 2;
    f.run();
    Path expected;
    for (double dx : {300.0, 200.0, 100.0}) {
        for (const Segment& s : {moveTo(0, 0), lineTo(dx - 50, 0),
                                 curveTo(dx - 50 + k50, 0, dx, 50 - k50, dx, 50), lineTo(dx, 100)})
            expected.push_back(s);
    }
    EXPECT_EQ(comparePaths(f.path(), expected), "");
}

TEST(ArcBranch, MiddleLineOnlyForAnOddCountOfAdditionalLines) {
    struct Row {
        std::int32_t additional;
        int elbows;
        bool middle;
    };
    const Row rows[] = {{0, 2, false}, {1, 2, true}, {2, 4, false}, {3, 4, true}, {4, 6, false}};
    for (const Row& r : rows) {
        for (bool trimmed : {false, true}) {
            SCOPED_TRACE("additional " + std::to_string(r.additional) + (trimmed ? " trimmed" : ""));
            ArcFrame f({100, 100}, {300, 200}, kAxisX);
            f.p.symmetrical = 1;
            f.p.additionalLines = r.additional;
            f.p.trimEnable = trimmed;
            f.p.trimEnd = 1.0;
            f.p.overlap = 1.0;  // every line shows all of itself
            f.run();
            const std::vector<Path> subs = subPaths(f.path());
            ASSERT_EQ(static_cast<int>(subs.size()), r.elbows + (r.middle ? 1 : 0));
            // The middle line is the degenerate elbow on the mirror axis: Start down to End's height.
            const Path vertical = {moveTo(100, 100), lineTo(100, 200)};
            EXPECT_EQ(comparePaths(subs.back(), vertical).empty(), r.middle);
        }
    }
}

TEST(ArcBranch, TrimmedMiddleLineTakesTheCentreInterval) {
    // One additional line, symmetrical: three lines, the middle one takes entry 3 / 2 = 1. At
    // stagger 0 % every entry is (Trim Start, Trim End) exactly.
    const double a = std::ldexp(3.0, -54);
    const double b = std::ldexp(1.0, -9) + std::ldexp(3.0, -55);
    struct Row {
        const char* name;
        A_FloatPoint start, end;
        double trimStart, trimEnd;
        Path expected;
        double tolerance;
    };
    const Row rows[] = {
        {"a quarter to a half of the line from (100, 100) to (100, 200)",
         {100, 100},
         {300, 200},
         0.25,
         0.5,
         {moveTo(100, 125), lineTo(100, 150)},
         kPathTolerance},
        // Start + a L + (b - a) L, summed from Start outwards: (1 + a) rounds up to 1 + 2^-52, and
        // adding b - a lands 5/8 of a step past 1 + 1/512, rounded up to 1 + 1/512 + 2^-52.
        // Summing a L + (b - a) L first gives exactly 1 + 1/512 instead.
        {"the end summed from Start outwards",
         {100, 1},
         {300, 2},
         a,
         b,
         {moveTo(100, 1 + std::ldexp(1.0, -52)), lineTo(100, 1 + std::ldexp(1.0, -9) + std::ldexp(1.0, -52))},
         0.0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ArcFrame f(r.start, r.end, kAxisX);
        f.p.symmetrical = 1;
        f.p.additionalLines = 1;
        f.p.trimEnable = 1;
        f.p.trimStart = r.trimStart;
        f.p.trimEnd = r.trimEnd;
        f.p.overlap = 1.0;
        f.run();
        EXPECT_EQ(comparePaths(subPaths(f.path()).back(), r.expected, r.tolerance), "");
    }
}

TEST(ArcBranch, MainElbowsFromTheFrontMirrorsFromTheBack) {
    // Three additional lines, symmetrical, axis X from (0, 0) to (400, 100): elbows end at x = 400
    // and 200, their mirrors at -400 and -200, and the middle line stands on x = 0. At stagger 100 %
    // with five lines, Trim End 40 % shows lines 0 and 1 of the plain list, 60 % lines 0, 1 and 2.
    struct Row {
        const char* name;
        bool inheritSymmetry;
        double trimEnd;
        std::vector<double> visibleEnds;  // x of each drawn sub-path's last point, in drawing order
    };
    const Row rows[] = {
        {"plain order, two windows", false, 0.4, {400, 200}},
        {"folded, two windows: the first pair", true, 0.4, {400, -400}},
        {"plain order, three windows: the middle line is third", false, 0.6, {400, 200, 0}},
        {"folded, three windows", true, 0.6, {400, -400, -200}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ArcFrame f({0, 0}, {400, 100}, kAxisX);
        f.p.symmetrical = 1;
        f.p.additionalLines = 3;
        f.p.trimEnable = 1;
        f.p.trimEnd = r.trimEnd;
        f.p.overlap = 0.0;
        f.p.inheritSymmetry = r.inheritSymmetry;
        f.run();
        std::vector<double> ends;
        for (const Path& sub : subPaths(f.path())) ends.push_back(sub.back().points.back().x);
        ASSERT_EQ(ends.size(), r.visibleEnds.size());
        for (std::size_t i = 0; i < ends.size(); ++i) EXPECT_NEAR(ends[i], r.visibleEnds[i], kPathTolerance);
    }
}

}  // namespace
}  // namespace spanlet
