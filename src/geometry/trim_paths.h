// Per-line trim intervals: window and stagger, easing, line order and the symmetric fold.
#pragma once

#include "curve_record.h"

namespace spanlet {

// Fills lineCountReal, lineCount and intervals (exactly lineCount entries).
void trimPaths(myParams* p);

}  // namespace spanlet
