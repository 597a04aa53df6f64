// Per-line trim intervals: window and stagger, easing, line order and the symmetric fold.
#pragma once

#include <cstdint>

#include "curve_record.h"

namespace spanlet {

// The Additional Lines control runs 0..1000. A record holding more (or a negative count) would size
// the interval list and the line loops from a value no control can give, so every consumer takes
// the count through this limit: trimPaths and the branches then agree on the number of lines.
constexpr std::int32_t kMaxAdditionalLines = 1000;

inline std::int32_t limitedAdditionalLines(std::int32_t n) {
    return n < 0 ? 0 : (n > kMaxAdditionalLines ? kMaxAdditionalLines : n);
}

// Fills lineCountReal, lineCount and intervals (exactly lineCount entries, at most 1,002).
void trimPaths(myParams* p);

}  // namespace spanlet
