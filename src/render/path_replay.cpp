// Path replay: the record's commands into cairo one by one; the bounds of a list for the transfer.
#include "render/path_replay.h"

#include <algorithm>

namespace spanlet {

void replayPath(cairo_t* cr, const PathList& path) {
    for (const PathCommand& c : path.commands) {
        switch (c.op) {
            case PathOp::MoveTo:
                cairo_move_to(cr, c.p[0].x, c.p[0].y);
                break;
            case PathOp::LineTo:
                cairo_line_to(cr, c.p[0].x, c.p[0].y);
                break;
            case PathOp::CurveTo:
                cairo_curve_to(cr, c.p[0].x, c.p[0].y, c.p[1].x, c.p[1].y, c.p[2].x, c.p[2].y);
                break;
        }
    }
}

bool boundsOf(const PathList& path, PathBounds& out) {
    bool any = false;
    for (const PathCommand& c : path.commands) {
        const int points = c.op == PathOp::CurveTo ? 3 : 1;
        for (int i = 0; i < points; ++i) {
            const A_FloatPoint q = c.p[i];
            if (!any) {
                out = PathBounds{q.x, q.y, q.x, q.y};
                any = true;
                continue;
            }
            // Written so that a NaN coordinate spreads into the bounds, where the caller
            // refuses to trust them.
            out.x1 = q.x < out.x1 || q.x != q.x ? q.x : out.x1;
            out.y1 = q.y < out.y1 || q.y != q.y ? q.y : out.y1;
            out.x2 = q.x > out.x2 || q.x != q.x ? q.x : out.x2;
            out.y2 = q.y > out.y2 || q.y != q.y ? q.y : out.y2;
        }
    }
    return any;
}

}  // namespace spanlet
