// The circle constants of the geometry, defined once.
#pragma once

namespace spanlet {

constexpr double kPi = 3.141592653589793;
// Doubling is exact: the same bits as the literal 6.283185307179586.
constexpr double kTwoPi = 2.0 * kPi;
static_assert(kTwoPi == 6.283185307179586);

}  // namespace spanlet
