// The frame's paths from its settings: the Mode branch, as a record for the render driver to replay.
#pragma once

#include "geometry/curve_record.h"
#include "geometry/path_record.h"

namespace spanlet {

// Every stroke and handle of the frame. An unknown Mode or Bezier Axis draws nothing.
PathRecord buildPaths(const myParams& p);

}  // namespace spanlet
