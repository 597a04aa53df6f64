// The four easing curves of the trim stagger, in single precision.
#pragma once

#include <cstdint>

namespace spanlet {

constexpr double PI = 3.141592653589793;

// type: 1 In, 2 Out, 3 In/Out; t elapsed, b start value, c total change, d duration.
float ExpoInOut(std::int32_t type, float t, float b, float c, float d);
float QuintInOut(std::int32_t type, float t, float b, float c, float d);
float QuartInOut(std::int32_t type, float t, float b, float c, float d);
float SineInOut(std::int32_t type, float t, float b, float c, float d);

}  // namespace spanlet
