// Per-line trim intervals: window and stagger, easing, line order and the symmetric fold.
#pragma once

#include <cstdint>
#include <vector>

#include "geometry/curve_record.h"

namespace spanlet {

// One (start, end) window of the path's length per line, in drawing order.
using Intervals = std::vector<A_FloatPoint>;

// One interval per line the record draws: the limited additional lines, the main line and, with
// Symmetrical, the mirror image.
Intervals trimPaths(const myParams& p);

// The interval of line index; an index outside the list gets the empty window, which draws
// nothing in every style.
A_FloatPoint intervalAt(const Intervals& intervals, std::int64_t index);

}  // namespace spanlet
