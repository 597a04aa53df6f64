// The four easing curves of the trim stagger, in single precision.
#pragma once

#include <cstdint>

namespace spanlet {

// type: kEaseIn, kEaseOut or kEaseInOut; t elapsed, b start value, c total change, d duration.
float ExpoInOut(std::int32_t type, float t, float b, float c, float d);
float QuintInOut(std::int32_t type, float t, float b, float c, float d);
float QuartInOut(std::int32_t type, float t, float b, float c, float d);
float SineInOut(std::int32_t type, float t, float b, float c, float d);

}  // namespace spanlet
