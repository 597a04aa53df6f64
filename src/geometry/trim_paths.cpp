// Per-line trim intervals: window and stagger, easing, line order and the symmetric fold.
#include "geometry/trim_paths.h"

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <utility>
#include <vector>

#include "geometry/cubic.h"
#include "geometry/easing.h"

namespace spanlet {

namespace {

int myrandom(int m) {
    return std::rand() % m;
}

double eased(std::int32_t easing, std::int32_t easingType, double value) {
    // The curves run in single precision; the trim value goes through float and back.
    const float t = static_cast<float>(value);
    switch (easing) {
        case kEasingExpo: return ExpoInOut(easingType, t, 0.0f, 1.0f, 1.0f);
        case kEasingQuint: return QuintInOut(easingType, t, 0.0f, 1.0f, 1.0f);
        case kEasingQuart: return QuartInOut(easingType, t, 0.0f, 1.0f, 1.0f);
        case kEasingSine: return SineInOut(easingType, t, 0.0f, 1.0f, 1.0f);
        default: return value;
    }
}

void shuffleRepeatably(Intervals& list) {
    // Seeded on every call, so every frame of a render (and every render) gets the same order.
    std::srand(0);
    const int count = static_cast<int>(list.size());
    if (count < 2) return;
    for (int k = 0; k <= count - 2; ++k) {
        const int j = myrandom(count - k);
        std::swap(list[static_cast<std::size_t>(k)], list[static_cast<std::size_t>(k + j)]);
    }
}

// Odd entries ascending, then even entries descending: the Arc branch takes main elbows from the
// front and their mirrored copies from the back, so each mirrored pair gets neighbouring windows.
void foldSymmetrically(Intervals& list) {
    std::vector<A_FloatPoint> odd;
    std::vector<A_FloatPoint> even;
    odd.reserve(list.size() / 2);
    even.reserve(list.size() - list.size() / 2);
    for (std::size_t i = 0; i < list.size(); ++i) (i % 2 == 1 ? odd : even).push_back(list[i]);
    std::size_t out = 0;
    for (const A_FloatPoint& v : odd) list[out++] = v;
    for (auto it = even.rbegin(); it != even.rend(); ++it) list[out++] = *it;
}

}  // namespace

Intervals trimPaths(const myParams& p) {
    double n = static_cast<double>(limitedAdditionalLines(p.additionalLines)) + 1.0;
    if (p.symmetrical) n += 1.0;
    Intervals intervals(static_cast<std::size_t>(n), A_FloatPoint{0.0, 0.0});

    const double s = p.overlap;
    const double window = ((n - 1.0) * s + 1.0) / n;
    const double step = (1.0 / n) * (1.0 - s);

    // A running subtraction: i * step rounds differently, and the staggered golden frames and
    // the interval tables of the trim tests are made with the running form.
    double a = p.trimStart;
    double e = p.trimEnd;
    for (A_FloatPoint& interval : intervals) {
        double start = clampFloat(a / window + p.trimOffset);
        double end = clampFloat(e / window + p.trimOffset);
        start = eased(p.easing, p.easingType, start);
        end = eased(p.easing, p.easingType, end);
        interval = A_FloatPoint{start, end};
        a -= step;
        e -= step;
    }

    if (p.orderModifier == kOrderReverse) {
        std::reverse(intervals.begin(), intervals.end());
    } else if (p.orderModifier == kOrderRandom) {
        shuffleRepeatably(intervals);
    }

    if (p.inheritSymmetry) foldSymmetrically(intervals);
    return intervals;
}

A_FloatPoint intervalAt(const Intervals& intervals, std::int64_t index) {
    if (index < 0 || static_cast<std::uint64_t>(index) >= intervals.size()) return A_FloatPoint{0.0, 0.0};
    return intervals[static_cast<std::size_t>(index)];
}

}  // namespace spanlet
