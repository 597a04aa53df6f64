// The four easing curves of the trim stagger, in single precision.
#include "geometry/easing.h"

#include <cmath>

#include "geometry/angles.h"
#include "geometry/curve_record.h"

namespace spanlet {

// Every branch keeps the single-precision arithmetic of the float arguments; where the curve needs
// pow, sin or cos the double call is made on the float intermediate. The easing tables of the
// easing tests and the staggered golden frames pin the results bit for bit. A selector outside
// the three types never comes from the Easing Type popup; it gets the straight line b + c * t / d
// rather than an arbitrary branch.

namespace {

float linear(float t, float b, float c, float d) {
    return c * (t / d) + b;
}

}  // namespace

float ExpoInOut(std::int32_t type, float t, float b, float c, float d) {
    switch (type) {
        case kEaseIn: {
            if (t == 0.0f) return b;
            const float exponent = 10.0f * (t / d - 1.0f);
            return static_cast<float>(static_cast<double>(c) * std::pow(2.0, static_cast<double>(exponent)) +
                                      static_cast<double>(b));
        }
        case kEaseOut: {
            if (t == d) return b + c;
            const float exponent = (t * -10.0f) / d;
            return static_cast<float>(static_cast<double>(c) *
                                          (1.0 - std::pow(2.0, static_cast<double>(exponent))) +
                                      static_cast<double>(b));
        }
        case kEaseInOut: {
            if (t == 0.0f) return b;
            if (t == d) return b + c;
            const float h = c * 0.5f;
            const float s = t / (d * 0.5f);
            if (s < 1.0f) {
                const float exponent = 10.0f * (s - 1.0f);
                return static_cast<float>(static_cast<double>(h) *
                                              std::pow(2.0, static_cast<double>(exponent)) +
                                          static_cast<double>(b));
            }
            const float exponent = -10.0f * (s - 1.0f);
            return static_cast<float>(static_cast<double>(h) *
                                          (2.0 - std::pow(2.0, static_cast<double>(exponent))) +
                                      static_cast<double>(b));
        }
        default: return linear(t, b, c, d);
    }
}

float QuintInOut(std::int32_t type, float t, float b, float c, float d) {
    switch (type) {
        case kEaseIn: {
            const float q = t / d;
            return c * (q * q * q * q * q) + b;
        }
        case kEaseOut: {
            const float q = t / d - 1.0f;
            return c * (q * q * q * q * q + 1.0f) + b;
        }
        case kEaseInOut: {
            const float h = c * 0.5f;
            const float s = t / (d * 0.5f);
            if (s < 1.0f) return h * (s * s * s * s * s) + b;
            const float r = s - 2.0f;
            return h * (r * r * r * r * r + 2.0f) + b;
        }
        default: return linear(t, b, c, d);
    }
}

float QuartInOut(std::int32_t type, float t, float b, float c, float d) {
    switch (type) {
        case kEaseIn: {
            const float q = t / d;
            return c * (q * q * q * q) + b;
        }
        case kEaseOut: {
            const float q = t / d - 1.0f;
            return b - c * (q * q * q * q - 1.0f);
        }
        case kEaseInOut: {
            const float s = t / (d * 0.5f);
            if (s < 1.0f) return (c * 0.5f) * (s * s * s * s) + b;
            const float r = s - 2.0f;
            return (c * -0.5f) * (r * r * r * r - 2.0f) + b;
        }
        default: return linear(t, b, c, d);
    }
}

float SineInOut(std::int32_t type, float t, float b, float c, float d) {
    const double cd = c;
    const double bd = b;
    switch (type) {
        case kEaseIn: {
            const float q = t / d;
            return static_cast<float>(cd - cd * std::cos(kPi * 0.5 * static_cast<double>(q)) + bd);
        }
        case kEaseOut: {
            const float q = t / d;
            return static_cast<float>(cd * std::sin(kPi * 0.5 * static_cast<double>(q)) + bd);
        }
        case kEaseInOut: {
            const double angle = static_cast<double>(t) * kPi / static_cast<double>(d);
            return static_cast<float>(static_cast<double>(c * -0.5f) * (std::cos(angle) - 1.0) + bd);
        }
        default: return linear(t, b, c, d);
    }
}

}  // namespace spanlet
