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

void shuffleRepeatably(std::vector<A_FloatPoint>& list) {
    // Seeded on every call, so every frame of a render (and every render) gets the same order.
    std::srand(0);
    const int count = static_cast<int>(list.size());
    if (count < 2) return;
    for (int k = 0; k <= count - 2; ++k) {
        const int j = myrandom(count - k);
        std::swap(list.at(static_cast<std::size_t>(k)), list.at(static_cast<std::size_t>(k + j)));
    }
}

// Odd entries ascending, then even entries descending: the Arc branch takes main elbows from the
// front and their mirrored copies from the back, so each mirrored pair gets neighbouring windows.
void foldSymmetrically(std::vector<A_FloatPoint>& list) {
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

void trimPaths(myParams* p) {
    double n = static_cast<double>(limitedAdditionalLines(p->additionalLines)) + 1.0;
    if (p->symmetrical) n += 1.0;
    p->lineCountReal = n;
    p->lineCount = static_cast<std::int32_t>(n);
    p->intervals.assign(static_cast<std::size_t>(p->lineCount), A_FloatPoint{0.0, 0.0});

    const double s = p->overlap;
    const double window = ((n - 1.0) * s + 1.0) / n;
    const double step = (1.0 / n) * (1.0 - s);

    // A running subtraction, as the shipped stagger does; i * step would round differently.
    double a = p->trimStart;
    double e = p->trimEnd;
    for (A_FloatPoint& interval : p->intervals) {
        double start = clampFloat(a / window + p->trimOffset);
        double end = clampFloat(e / window + p->trimOffset);
        start = eased(p->easing, p->easingType, start);
        end = eased(p->easing, p->easingType, end);
        interval = A_FloatPoint{start, end};
        a -= step;
        e -= step;
    }

    if (p->orderModifier == kOrderReverse) {
        std::reverse(p->intervals.begin(), p->intervals.end());
    } else if (p->orderModifier == kOrderRandom) {
        shuffleRepeatably(p->intervals);
    }

    if (p->inheritSymmetry) foldSymmetrically(p->intervals);
}

}  // namespace spanlet
