// buildPaths: the Mode branch into one path record.
#include "geometry/frame_paths.h"

#include "geometry/arc_style.h"
#include "geometry/line_style.h"
#include "geometry/pipe_style.h"

namespace spanlet {

PathRecord buildPaths(const myParams& p) {
    PathRecord record;
    switch (p.mode) {
        case kModeLine:
            lineBranch(p, record);
            break;
        case kModeArc:
            arcBranch(p, record);
            break;
        case kModePipe:
            pipeBranch(p, record);
            break;
        default:
            // An unknown style draws nothing; the frame stays transparent.
            break;
    }
    return record;
}

}  // namespace spanlet
