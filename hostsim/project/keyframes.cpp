// Keyframe interpolation: hold, linear and the temporal Bezier of speed and influence.
//
// Between keys k0 (frame t0, value v0) and k1 (t1, v1), T = t1 - t0, the host draws a cubic
// Bezier through (0, y0), (a, y1), (1 - b, y2), (1, y3) in time normalised to T, with a and b the
// influences of k0's outgoing and k1's incoming ease. For a slider y is the value itself:
// y1 = v0 + speedOut * a * T, y2 = v1 - speedIn * b * T (T in seconds). Points and colours move
// along the straight line from v0 to v1, so y is the fraction of its length L covered:
// y1 = speedOut * a * T / L, y2 = 1 - speedIn * b * T / L. A linear side is the straight
// line's own handle (a third of the way, the segment's slope). The curve's time is monotone for
// influences up to 100 %, so the time of a frame has one parameter u, found by bisection.
#include "project/keyframes.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "support/error.h"

namespace hostsim {

namespace {

constexpr double kThird = 1.0 / 3;

double cubic(double p1, double p2, double u) {
    const double v = 1 - u;
    return 3 * v * v * u * p1 + 3 * v * u * u * p2 + u * u * u;
}

double cubicY(double y0, double y1, double y2, double y3, double u) {
    const double v = 1 - u;
    return v * v * v * y0 + 3 * v * v * u * y1 + 3 * v * u * u * y2 + u * u * u * y3;
}

// u in [0, 1] with x(u) = x for the time curve 0, a, 1 - b, 1.
double solveTime(double a, double b, double x) {
    double lo = 0, hi = 1;
    // 64 halvings reach the spacing of doubles in [0, 1].
    for (int i = 0; i < 64; ++i) {
        const double mid = (lo + hi) / 2;
        if (cubic(a, 1 - b, mid) < x) {
            lo = mid;
        } else {
            hi = mid;
        }
    }
    return (lo + hi) / 2;
}

struct Handles {
    double a, y1, b, y2;  // y in the segment's own units (value or fraction of the length)
};

// A side's influence and handle height; scale turns a speed into the y units: T / L, or T for
// the value graph; slope is the straight line's rise over the segment in the same units.
void side(Interpolation kind, const Ease& ease, double scale, double slope, double* influence, double* rise) {
    if (kind == Interpolation::Bezier) {
        *influence = ease.influence / 100;
        *rise = ease.speed * *influence * scale;
    } else {
        *influence = kThird;
        *rise = slope * kThird;
    }
}

// The fraction of the way from k0 to k1 at normalised time x, for paths of length L (and the
// value graph's y when valueGraph, where v0 and v1 are the ends).
double segmentY(const Keyframe& k0, const Keyframe& k1, double x, double seconds, double v0, double v1) {
    double a, rise0, b, rise1;
    side(k0.out, k0.easeOut, seconds, v1 - v0, &a, &rise0);
    side(k1.in, k1.easeIn, seconds, v1 - v0, &b, &rise1);
    const double u = solveTime(a, b, x);
    return cubicY(v0, v0 + rise0, v1 - rise1, v1, u);
}

double channel(A_u_char from, A_u_char to, double s) {
    return double(from) + s * (double(to) - double(from));
}

A_u_char toByte(double v) { return A_u_char(std::clamp(std::lround(v), 0L, 255L)); }

bool parseNumber(const std::string& text, double* out) {
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), *out);
    return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && std::isfinite(*out);
}

Ease parseEase(const std::string& option, const std::string& text) {
    const Error bad(option + " \"" + text + "\" is not SPEED,INFLUENCE (speed in units per second, influence 0.1 to 100 "
                                            "percent; Easy Ease is 0,33.333)");
    const auto comma = text.find(',');
    Ease e;
    std::string influence = comma == std::string::npos ? "" : text.substr(comma + 1);
    if (!influence.empty() && influence.back() == '%') influence.pop_back();
    if (comma == std::string::npos || !parseNumber(text.substr(0, comma), &e.speed) ||
        !parseNumber(influence, &e.influence) || e.influence < 0.1 || e.influence > 100)
        throw bad;
    return e;
}

}  // namespace

bool operator==(const Ease& a, const Ease& b) { return a.speed == b.speed && a.influence == b.influence; }

bool operator==(const Keyframe& a, const Keyframe& b) {
    return a.frame == b.frame && a.value == b.value && a.in == b.in && a.out == b.out && a.easeIn == b.easeIn &&
           a.easeOut == b.easeOut;
}

Animatable animatable(ControlType type) {
    switch (type) {
        case ControlType::Float:
        case ControlType::Color:
        case ControlType::Point: return Animatable::Fully;
        case ControlType::Popup:
        case ControlType::Checkbox: return Animatable::HoldOnly;
        default: return Animatable::No;
    }
}

ControlValue valueAt(const std::vector<Keyframe>& keys, ControlType type, double frame, double fps) {
    if (frame <= keys.front().frame) return keys.front().value;
    if (frame >= keys.back().frame) return keys.back().value;
    auto next = std::upper_bound(keys.begin(), keys.end(), frame,
                                 [](double f, const Keyframe& k) { return f < k.frame; });
    const Keyframe& k1 = *next;
    const Keyframe& k0 = *(next - 1);
    if (frame == k0.frame) return k0.value;
    if (k0.out == Interpolation::Hold || animatable(type) == Animatable::HoldOnly) return k0.value;
    const double span = double(k1.frame) - double(k0.frame);
    const double x = (frame - k0.frame) / span;
    const double seconds = span / fps;
    const bool straight = k0.out == Interpolation::Linear && k1.in == Interpolation::Linear;
    ControlValue v = k0.value;
    if (type == ControlType::Float) {
        const double v0 = k0.value.number, v1 = k1.value.number;
        v.number = straight ? v0 + x * (v1 - v0) : segmentY(k0, k1, x, seconds, v0, v1);
        return v;
    }
    // Points and colours: the fraction of the straight path, the speeds measured along it.
    double length = 0;
    if (type == ControlType::Point) {
        length = std::hypot(k1.value.point.x - k0.value.point.x, k1.value.point.y - k0.value.point.y);
    } else {
        const PF_Pixel& c0 = k0.value.color;
        const PF_Pixel& c1 = k1.value.color;
        const double d[4] = {double(c1.alpha) - c0.alpha, double(c1.red) - c0.red, double(c1.green) - c0.green,
                             double(c1.blue) - c0.blue};
        length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2] + d[3] * d[3]);
    }
    if (length == 0) return k0.value;
    const double s = straight ? x : segmentY(k0, k1, x, seconds / length, 0, 1);
    if (type == ControlType::Point) {
        v.point.x = k0.value.point.x + s * (k1.value.point.x - k0.value.point.x);
        v.point.y = k0.value.point.y + s * (k1.value.point.y - k0.value.point.y);
    } else {
        const PF_Pixel& c0 = k0.value.color;
        const PF_Pixel& c1 = k1.value.color;
        v.color = PF_Pixel{toByte(channel(c0.alpha, c1.alpha, s)), toByte(channel(c0.red, c1.red, s)),
                           toByte(channel(c0.green, c1.green, s)), toByte(channel(c0.blue, c1.blue, s))};
    }
    return v;
}

void checkKeys(std::vector<Keyframe>& keys, ControlType type, const std::string& context) {
    if (animatable(type) == Animatable::No) {
        throw Error(context + ": a " + std::string(typeName(type)) + " cannot be animated, so it has no keys");
    }
    std::stable_sort(keys.begin(), keys.end(), [](const Keyframe& a, const Keyframe& b) { return a.frame < b.frame; });
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const Keyframe& k = keys[i];
        const std::string at = context + ": key at frame " + std::to_string(k.frame);
        if (i > 0 && keys[i - 1].frame == k.frame) throw Error(at + " appears twice; a control has one key per frame");
        for (const Ease* e : {&k.easeIn, &k.easeOut}) {
            if (!std::isfinite(e->speed) || !(e->influence >= 0.1 && e->influence <= 100))
                throw Error(at + " has an ease outside speed finite and influence 0.1 to 100 %");
        }
        if (animatable(type) == Animatable::HoldOnly && (k.in != Interpolation::Hold || k.out != Interpolation::Hold)) {
            throw Error(at + ": a " + std::string(typeName(type)) + " can only hold its value between keys");
        }
    }
}

void putKey(std::vector<Keyframe>& keys, const Keyframe& key) {
    auto at = std::lower_bound(keys.begin(), keys.end(), key.frame,
                               [](const Keyframe& k, int frame) { return k.frame < frame; });
    if (at != keys.end() && at->frame == key.frame) {
        *at = key;
    } else {
        keys.insert(at, key);
    }
}

const char* interpolationName(Interpolation i) {
    switch (i) {
        case Interpolation::Linear: return "linear";
        case Interpolation::Hold: return "hold";
        case Interpolation::Bezier: return "bezier";
    }
    return "linear";
}

Keyframe makeKey(const std::string& what, ControlType type, int frame, const ControlValue& value, const KeyStyle& style) {
    const Animatable can = animatable(type);
    if (can == Animatable::No) {
        throw Error(what + " is a " + std::string(typeName(type)) +
                    " and cannot be animated; keys go on sliders, colours, points, popups and checkboxes");
    }
    Keyframe k;
    k.frame = frame;
    k.value = value;
    const std::string kind = style.interpolation.value_or(can == Animatable::HoldOnly ? "hold" : "linear");
    if (kind != "linear" && kind != "hold" && kind != "ease") {
        throw Error("--interpolation \"" + kind + "\" is not linear, hold or ease");
    }
    if (can == Animatable::HoldOnly && (kind != "hold" || style.easeIn || style.easeOut)) {
        // Name only what was given: a default hold with an ease must not read "leave out --interpolation hold".
        const bool eased = style.easeIn || style.easeOut;
        const std::string drop = kind != "hold"
                                     ? "--interpolation " + kind + (eased ? " and the eases" : "") + " (or give --interpolation hold)"
                                     : std::string("--ease-in and --ease-out");
        throw Error(what + " is a " + std::string(typeName(type)) + " and can only hold its value between keys; leave out " +
                    drop);
    }
    if (kind == "hold" && (style.easeIn || style.easeOut)) {
        throw Error("--interpolation hold takes no --ease-in or --ease-out; a held key does not move");
    }
    const Interpolation base =
        kind == "hold" ? Interpolation::Hold : kind == "ease" ? Interpolation::Bezier : Interpolation::Linear;
    k.in = k.out = base;
    if (kind == "ease") k.easeIn = k.easeOut = kEasyEase;
    if (style.easeIn) {
        k.in = Interpolation::Bezier;
        k.easeIn = parseEase("--ease-in", *style.easeIn);
    }
    if (style.easeOut) {
        k.out = Interpolation::Bezier;
        k.easeOut = parseEase("--ease-out", *style.easeOut);
    }
    return k;
}

}  // namespace hostsim
