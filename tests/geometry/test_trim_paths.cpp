// Trim intervals: line count, window and stagger, offset and clamping, easing, order and the fold.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "geometry/curve_record.h"
#include "geometry/trim_paths.h"

namespace spanlet {
namespace {

struct TrimSetup {
    std::int32_t additionalLines = 0;
    bool symmetrical = false;
    double trimStart = 0.0;
    double trimEnd = 1.0;
    double trimOffset = 0.0;
    double overlap = 0.5;  // Multi-line Stagger 50 %, the control's default
    std::int32_t easing = kEasingNone;
    std::int32_t easingType = kEaseIn;
    std::int32_t order = kOrderNone;
    bool inheritSymmetry = false;
};

myParams record(const TrimSetup& s) {
    myParams p{};
    p.additionalLines = s.additionalLines;
    p.symmetrical = s.symmetrical;
    p.trimStart = s.trimStart;
    p.trimEnd = s.trimEnd;
    p.trimOffset = s.trimOffset;
    p.overlap = s.overlap;
    p.easing = s.easing;
    p.easingType = s.easingType;
    p.orderModifier = s.order;
    p.inheritSymmetry = s.inheritSymmetry;
    return p;
}

std::vector<A_FloatPoint> intervalsOf(const TrimSetup& s) {
    return trimPaths(record(s));
}

struct IntervalCase {
    const char* name;
    TrimSetup setup;
    std::vector<A_FloatPoint> expected;
};

TrimSetup with(std::int32_t lines, bool sym, double start, double end, double offset, double overlap) {
    TrimSetup s;
    s.additionalLines = lines;
    s.symmetrical = sym;
    s.trimStart = start;
    s.trimEnd = end;
    s.trimOffset = offset;
    s.overlap = overlap;
    return s;
}

TrimSetup eased(double start, double end, std::int32_t easing, std::int32_t type) {
    TrimSetup s = with(0, false, start, end, 0.0, 0.5);
    s.easing = easing;
    s.easingType = type;
    return s;
}

// Worked by hand: with n lines and overlap s, window w = ((n-1)s + 1)/n and step p = (1 - s)/n;
// line i shows [clamp((start - i p)/w + offset), clamp((end - i p)/w + offset)].
const IntervalCase kIntervalCases[] = {
    {"one line is the trim itself", with(0, false, 0.2, 0.7, 0.0, 0.5), {{0.2, 0.7}}},
    {"offset moves both ends", with(0, false, 0.0, 1.0, 0.5, 0.5), {{0.5, 1.0}}},
    {"negative offset stops at zero", with(0, false, 0.1, 0.6, -0.3, 0.5), {{0.0, 0.3}}},
    {"start above end is kept as it is", with(0, false, 0.8, 0.3, 0.0, 0.5), {{0.8, 0.3}}},
    {"offset is added after the window", with(1, false, 0.15, 0.3, 0.1, 0.0), {{0.4, 0.7}, {0.0, 0.0}}},
    // Stagger 100 %: w = 1/2, p = 1/2; line 0 runs while the trim start goes 0..0.5, line 1 after.
    {"stagger 100 percent, early", with(1, false, 0.25, 1.0, 0.0, 0.0), {{0.5, 1.0}, {0.0, 1.0}}},
    {"stagger 100 percent, late", with(1, false, 0.75, 1.0, 0.0, 0.0), {{1.0, 1.0}, {0.5, 1.0}}},
    // Stagger 0 %: every line gets the full window and no delay.
    {"stagger 0 percent",
     with(3, false, 0.3, 0.9, 0.0, 1.0),
     {{0.3, 0.9}, {0.3, 0.9}, {0.3, 0.9}, {0.3, 0.9}}},
    // Stagger 50 %, two lines: w = 3/4, p = 1/4.
    {"stagger 50 percent", with(1, false, 0.5, 1.0, 0.0, 0.5), {{2.0 / 3, 1.0}, {1.0 / 3, 1.0}}},
    // Symmetrical adds one mirrored line: three lines at stagger 100 %, w = p = 1/3.
    {"symmetrical adds one line", with(1, true, 0.0, 0.5, 0.0, 0.0), {{0.0, 1.0}, {0.0, 0.5}, {0.0, 0.0}}},
    {"easing None is linear", eased(0.3, 0.6, kEasingNone, kEaseIn), {{0.3, 0.6}}},
    {"easing outside the popup is linear", eased(0.3, 0.6, 0, kEaseIn), {{0.3, 0.6}}},
    {"Expo In keeps an exact zero", eased(0.0, 0.5, kEasingExpo, kEaseIn), {{0.0, 1.0 / 32}}},
    {"Quint In", eased(0.5, 1.0, kEasingQuint, kEaseIn), {{1.0 / 32, 1.0}}},
    {"Quart Out", eased(0.5, 1.0, kEasingQuart, kEaseOut), {{15.0 / 16, 1.0}}},
    {"Sine In/Out", eased(0.25, 0.5, kEasingSine, kEaseInOut), {{(1 - std::sqrt(0.5)) / 2, 0.5}}},
};

TEST(TrimPaths, IntervalsPerLine) {
    for (const IntervalCase& c : kIntervalCases) {
        SCOPED_TRACE(c.name);
        const std::vector<A_FloatPoint> got = intervalsOf(c.setup);
        ASSERT_EQ(got.size(), c.expected.size());
        for (std::size_t i = 0; i < got.size(); ++i) {
            // Eased values pass through single precision.
            const double tol = c.setup.easing == kEasingNone || c.setup.easing == 0 ? 1e-12 : 1e-7;
            EXPECT_NEAR(got[i].x, c.expected[i].x, tol) << "line " << i;
            EXPECT_NEAR(got[i].y, c.expected[i].y, tol) << "line " << i;
        }
    }
}

TEST(TrimPaths, LineCountFollowsAdditionalLinesAndSymmetry) {
    struct Row {
        std::int32_t additional;
        bool symmetrical;
        std::int32_t expected;
    };
    // Additional Lines runs 0..1000; a record holding more or less is held to that range.
    const Row rows[] = {{0, false, 1},      {0, true, 2},       {4, false, 5},  {4, true, 6},
                        {1000, true, 1002}, {5000, true, 1002}, {-3, false, 1}, {-3, true, 2}};
    for (const Row& r : rows) {
        SCOPED_TRACE("additional " + std::to_string(r.additional) + (r.symmetrical ? " symmetrical" : ""));
        EXPECT_EQ(intervalsOf(with(r.additional, r.symmetrical, 0.0, 1.0, 0.0, 0.5)).size(),
                  static_cast<std::size_t>(r.expected));
    }
}

TEST(TrimPaths, AnIndexOutsideTheListGetsTheEmptyWindow) {
    const Intervals list = {A_FloatPoint{0.2, 0.4}, A_FloatPoint{0.5, 0.9}};
    const struct {
        std::int64_t index;
        A_FloatPoint expected;
    } rows[] = {{0, {0.2, 0.4}}, {1, {0.5, 0.9}}, {2, {0, 0}}, {-1, {0, 0}}, {std::int64_t(1) << 40, {0, 0}}};
    for (const auto& r : rows) {
        const A_FloatPoint got = intervalAt(list, r.index);
        EXPECT_EQ(got.x, r.expected.x) << r.index;
        EXPECT_EQ(got.y, r.expected.y) << r.index;
    }
}

struct OrderCase {
    const char* name;
    std::int32_t additionalLines;
    bool symmetrical;
    std::int32_t order;
    bool inheritSymmetry;
    std::vector<int> fromPlain;  // entry k is the plain list's entry fromPlain[k]
};

// The fold puts odd entries first (ascending), then even ones (descending).
const OrderCase kOrderCases[] = {
    {"reverse, three lines", 2, false, kOrderReverse, false, {2, 1, 0}},
    {"fold, one line", 0, false, kOrderNone, true, {0}},
    {"fold, two lines", 1, false, kOrderNone, true, {1, 0}},
    {"fold, four lines", 3, false, kOrderNone, true, {1, 3, 2, 0}},
    {"fold, five lines", 4, false, kOrderNone, true, {1, 3, 4, 2, 0}},
    {"fold, five lines with the mirrored one", 3, true, kOrderNone, true, {1, 3, 4, 2, 0}},
    {"reverse then fold, four lines", 3, false, kOrderReverse, true, {2, 0, 1, 3}},
    {"reverse then fold, five lines", 4, false, kOrderReverse, true, {3, 1, 0, 2, 4}},
    {"random, one line", 0, false, kOrderRandom, false, {0}},
    {"unknown order value keeps the order", 2, false, 7, false, {0, 1, 2}},
};

TEST(TrimPaths, OrderModifierAndFoldPermuteThePlainList) {
    for (const OrderCase& c : kOrderCases) {
        SCOPED_TRACE(c.name);
        // Trim End 50 % at stagger 50 % gives every line a different end: (0, (n - i)/(n + 1)).
        TrimSetup plainSetup = with(c.additionalLines, c.symmetrical, 0.0, 0.5, 0.0, 0.5);
        const std::vector<A_FloatPoint> plain = intervalsOf(plainSetup);
        TrimSetup setup = plainSetup;
        setup.order = c.order;
        setup.inheritSymmetry = c.inheritSymmetry;
        const std::vector<A_FloatPoint> got = intervalsOf(setup);
        ASSERT_EQ(got.size(), c.fromPlain.size());
        for (std::size_t k = 0; k < got.size(); ++k) {
            EXPECT_EQ(got[k].y, plain.at(static_cast<std::size_t>(c.fromPlain[k])).y) << "entry " << k;
        }
    }
}

TEST(TrimPaths, RandomOrderIsAFixedPermutation) {
    TrimSetup plainSetup = with(9, false, 0.0, 0.5, 0.0, 0.5);
    const std::vector<A_FloatPoint> plain = intervalsOf(plainSetup);
    TrimSetup randomSetup = plainSetup;
    randomSetup.order = kOrderRandom;

    const std::vector<A_FloatPoint> first = intervalsOf(randomSetup);
    // Whatever the generator did in between, the next frame gets the same order.
    std::srand(12345);
    for (int i = 0; i < 17; ++i) (void)std::rand();
    const std::vector<A_FloatPoint> second = intervalsOf(randomSetup);

    ASSERT_EQ(first.size(), plain.size());
    std::vector<double> plainEnds, firstEnds;
    bool moved = false;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        EXPECT_EQ(first[i].y, second[i].y) << "entry " << i;
        plainEnds.push_back(plain[i].y);
        firstEnds.push_back(first[i].y);
        moved = moved || first[i].y != plain[i].y;
    }
    std::sort(plainEnds.begin(), plainEnds.end());
    std::sort(firstEnds.begin(), firstEnds.end());
    EXPECT_EQ(firstEnds, plainEnds) << "a permutation of the plain entries";
    // The identity is one of 10! orders.
    EXPECT_TRUE(moved);
}

}  // namespace
}  // namespace spanlet
