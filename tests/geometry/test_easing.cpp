// Easing curves: their ends, midpoints, hand-worked values, symmetry and the Expo steps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry/curve_record.h"
#include "geometry/easing.h"

namespace spanlet {
namespace {

using EaseFn = float (*)(std::int32_t, float, float, float, float);

struct Curve {
    const char* name;
    EaseFn fn;
};

const Curve kCurves[] = {
    {"Expo", ExpoInOut}, {"Quint", QuintInOut}, {"Quart", QuartInOut}, {"Sine", SineInOut}};
const std::int32_t kTypes[] = {kEaseIn, kEaseOut, kEaseInOut};

TEST(Easing, EveryBranchMeetsItsEndsOnTheUnitRange) {
    for (const Curve& curve : kCurves) {
        for (std::int32_t type : kTypes) {
            SCOPED_TRACE(std::string(curve.name) + " type " + std::to_string(type));
            EXPECT_EQ(curve.fn(type, 0.0f, 0.0f, 1.0f, 1.0f), 0.0f);
            EXPECT_EQ(curve.fn(type, 1.0f, 0.0f, 1.0f, 1.0f), 1.0f);
        }
    }
}

TEST(Easing, EveryInOutBranchPassesThroughTheMiddle) {
    for (const Curve& curve : kCurves) {
        SCOPED_TRACE(curve.name);
        EXPECT_NEAR(curve.fn(kEaseInOut, 0.5f, 0.0f, 1.0f, 1.0f), 0.5f, 1e-7);
    }
}

TEST(Easing, EveryBranchIsMonotoneOnTheUnitRange) {
    for (const Curve& curve : kCurves) {
        for (std::int32_t type : kTypes) {
            SCOPED_TRACE(std::string(curve.name) + " type " + std::to_string(type));
            float previous = curve.fn(type, 0.0f, 0.0f, 1.0f, 1.0f);
            // The time is divided afresh from i at each step and not summed up, so rounding errors
            // do not build up and the last sample is exactly 1. ASSERT_GE lets equal neighbours
            // pass and ends the test at the first fall.
            for (int i = 1; i <= 1000; ++i) {
                const float value = curve.fn(type, static_cast<float>(i) / 1000.0f, 0.0f, 1.0f, 1.0f);
                ASSERT_GE(value, previous) << "at t = " << i / 1000.0;
                previous = value;
            }
        }
    }
}

TEST(Easing, InIsTheMirrorImageOfOut) {
    // In(t) = 1 - Out(1 - t) for the unit range; the Expo steps at 0 and 1 match each other too.
    for (const Curve& curve : kCurves) {
        SCOPED_TRACE(curve.name);
        // At t = 0.25 Quart gives In = 1/256 and Out(0.75) = 255/256, which add up to 1. The
        // tolerance covers the float rounding in 1 - t and in the curves themselves.
        for (int i = 0; i <= 200; ++i) {
            const float t = static_cast<float>(i) / 200.0f;
            const float in = curve.fn(kEaseIn, t, 0.0f, 1.0f, 1.0f);
            const float out = curve.fn(kEaseOut, 1.0f - t, 0.0f, 1.0f, 1.0f);
            ASSERT_NEAR(in, 1.0f - out, 1e-6) << "at t = " << t;
        }
    }
}

// t, b, c and d are passed on in this order as time, start value, change and duration. expected is
// a double, so the hand-worked value is not rounded to float before the comparison.
struct Worked {
    const char* name;
    EaseFn fn;
    std::int32_t type;
    float t, b, c, d;
    double expected;
};

// Values worked by hand from the curves' formulas.
const Worked kWorked[] = {
    {"Expo In at half", ExpoInOut, kEaseIn, 0.5f, 0, 1, 1, 1.0 / 32},               // 2^-5
    {"Expo Out at half", ExpoInOut, kEaseOut, 0.5f, 0, 1, 1, 1 - 1.0 / 32},         // 1 - 2^-5
    {"Expo In/Out at a quarter", ExpoInOut, kEaseInOut, 0.25f, 0, 1, 1, 1.0 / 64},  // 0.5 * 2^-5
    {"Expo In/Out at three quarters", ExpoInOut, kEaseInOut, 0.75f, 0, 1, 1, 1 - 1.0 / 64},
    {"Quint In at half", QuintInOut, kEaseIn, 0.5f, 0, 1, 1, 1.0 / 32},
    {"Quint Out at half", QuintInOut, kEaseOut, 0.5f, 0, 1, 1, 1 - 1.0 / 32},
    {"Quint In/Out at a quarter", QuintInOut, kEaseInOut, 0.25f, 0, 1, 1, 1.0 / 64},
    {"Quart In at half", QuartInOut, kEaseIn, 0.5f, 0, 1, 1, 1.0 / 16},
    {"Quart Out at half", QuartInOut, kEaseOut, 0.5f, 0, 1, 1, 1 - 1.0 / 16},
    {"Quart In/Out at three quarters", QuartInOut, kEaseInOut, 0.75f, 0, 1, 1, 1 - 1.0 / 32},
    {"Sine In at half", SineInOut, kEaseIn, 0.5f, 0, 1, 1, 1 - std::sqrt(0.5)},
    {"Sine Out at half", SineInOut, kEaseOut, 0.5f, 0, 1, 1, std::sqrt(0.5)},
    {"Sine In/Out at a quarter", SineInOut, kEaseInOut, 0.25f, 0, 1, 1, (1 - std::sqrt(0.5)) / 2},
    // Start value, change and duration other than 0, 1, 1: t/d = 0.5 in each.
    {"Quint In scaled", QuintInOut, kEaseIn, 1.0f, 2, 4, 2, 2 + 4.0 / 32},
    {"Quart Out scaled", QuartInOut, kEaseOut, 3.0f, 10, -2, 6, 10 - 2 * (1 - 1.0 / 16)},
    {"Expo In scaled", ExpoInOut, kEaseIn, 2.0f, 1, 8, 4, 1 + 8.0 / 32},
    {"Expo Out at its end", ExpoInOut, kEaseOut, 4.0f, 1, 8, 4, 9},
    {"Sine Out scaled", SineInOut, kEaseOut, 1.5f, -1, 2, 3, -1 + 2 * std::sqrt(0.5)},
    {"Sine In/Out scaled", SineInOut, kEaseInOut, 2.0f, 5, 10, 2, 15},
    {"Quint In/Out scaled", QuintInOut, kEaseInOut, 3.0f, 1, 2, 4, 1 + 2 - 1.0 / 32},  // s = 1.5
};

TEST(Easing, HandWorkedValues) {
    for (const Worked& w : kWorked) {
        SCOPED_TRACE(w.name);
        // The tolerance is absolute and has to suit the largest result, 15, where neighbouring
        // floats are about 1e-6 apart. The row "Quint In scaled" traces as t / d = 1 / 2, 0.5^5 =
        // 1/32 and 2 + 4/32 = 2.125.
        EXPECT_NEAR(w.fn(w.type, w.t, w.b, w.c, w.d), w.expected, 2e-6);
    }
}

TEST(Easing, ExpoHasStepsAtItsEnds) {
    // Small enough to stay next to the step, yet large enough that 1 - tiny is still below 1 as a
    // float, whose neighbours there are about 6e-8 apart.
    const float tiny = 1e-6f;
    // Exactly the start value at 0, then about 2^-10 of the change just after it.
    EXPECT_EQ(ExpoInOut(kEaseIn, 0.0f, 0.0f, 1.0f, 1.0f), 0.0f);
    // The In curve follows 2^(10 (t - 1)), which tends to 2^-10 and not to 0 at the start, so the
    // exact 0 above needs a case of its own. At t = 1e-6 it has risen by about 7e-9, just within
    // the tolerance.
    EXPECT_NEAR(ExpoInOut(kEaseIn, tiny, 0.0f, 1.0f, 1.0f), std::ldexp(1.0, -10), 1e-8);
    EXPECT_EQ(ExpoInOut(kEaseOut, 1.0f, 0.0f, 1.0f, 1.0f), 1.0f);
    // Floats just below 1 are about 6e-8 apart, so the tolerance has to be wider than the 1e-8
    // used near 0.
    EXPECT_NEAR(ExpoInOut(kEaseOut, 1.0f - tiny, 0.0f, 1.0f, 1.0f), 1.0 - std::ldexp(1.0, -10), 1e-7);
    // In/Out has both steps, each half as high.
    EXPECT_EQ(ExpoInOut(kEaseInOut, 0.0f, 0.0f, 1.0f, 1.0f), 0.0f);
    // Each half of In/Out runs on doubled time, so half the height is climbed at twice the rate
    // and the rise is again about 7e-9.
    EXPECT_NEAR(ExpoInOut(kEaseInOut, tiny, 0.0f, 1.0f, 1.0f), std::ldexp(1.0, -11), 1e-8);
    EXPECT_EQ(ExpoInOut(kEaseInOut, 1.0f, 0.0f, 1.0f, 1.0f), 1.0f);
    EXPECT_NEAR(ExpoInOut(kEaseInOut, 1.0f - tiny, 0.0f, 1.0f, 1.0f), 1.0 - std::ldexp(1.0, -11), 1e-7);
}

}  // namespace
}  // namespace spanlet
