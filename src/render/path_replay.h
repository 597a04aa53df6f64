// Replays a path list into a cairo context, and bounds what its strokes can paint.
#pragma once

#include <cairo.h>

#include "geometry/path_record.h"

namespace spanlet {

// Appends every command to the context's current path: the same doubles reach cairo in the
// order the builders recorded them.
void replayPath(cairo_t* cr, const PathList& path);

// Bounds of every point of the list, controls included (a cubic lies inside the hull of its
// four points). False when the list holds no point.
struct PathBounds {
    double x1, y1, x2, y2;
};
bool boundsOf(const PathList& path, PathBounds& out);

}  // namespace spanlet
