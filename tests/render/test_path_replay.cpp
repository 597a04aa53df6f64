// Path replay: the record's commands reach cairo as they are, in their order; the bounds hold every point.
#include "render/path_replay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "render/cairo_object.h"

namespace spanlet {
namespace {

// One command per cairo path element, read back from the context; the points are multiples of
// 1/256, which cairo's 24.8 fixed point keeps exactly, and no two line pieces are collinear (cairo
// would merge them).
TEST(PathReplay, EveryCommandReachesCairoInOrder) {
    PathList path;
    path.moveTo(10.5, 20.25);
    path.lineTo(30, 20.25);
    path.curveTo(40.125, 20.25, 50, 30.5, 50, 40);
    path.lineTo(12, 70.75);
    path.moveTo(-5.5, 3);
    path.curveTo(1, 2, 3, 4, 5.00390625, 6);
    const CairoSurface surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 8, 8));
    const CairoContext cr(cairo_create(surface.get()));
    replayPath(cr.get(), path);

    cairo_path_t* copy = cairo_copy_path(cr.get());
    std::vector<PathCommand> back;
    for (int i = 0; i < copy->num_data; i += copy->data[i].header.length) {
        const cairo_path_data_t* d = &copy->data[i];
        PathCommand c{};
        c.op = d->header.type == CAIRO_PATH_MOVE_TO   ? PathOp::MoveTo
               : d->header.type == CAIRO_PATH_LINE_TO ? PathOp::LineTo
                                                      : PathOp::CurveTo;
        for (int k = 1; k < d->header.length; ++k) c.p[k - 1] = A_FloatPoint{d[k].point.x, d[k].point.y};
        back.push_back(c);
    }
    cairo_path_destroy(copy);
    EXPECT_EQ(back, path.commands);
}

TEST(PathReplay, BoundsHoldEveryPointControlsIncluded) {
    struct Case {
        const char* name;
        std::vector<PathCommand> commands;
        bool any;
        PathBounds expected;
    };
    const Case cases[] = {
        {"empty", {}, false, {}},
        {"one point", {{PathOp::MoveTo, {{3, 4}, {}, {}}}}, true, {3, 4, 3, 4}},
        {"controls beyond the curve",
         {{PathOp::MoveTo, {{0, 0}, {}, {}}}, {PathOp::CurveTo, {{-10, 50}, {40, -20}, {30, 5}}}},
         true,
         {-10, -20, 40, 50}},
    };
    for (const Case& c : cases) {
        PathList path;
        path.commands = c.commands;
        PathBounds b{};
        EXPECT_EQ(boundsOf(path, b), c.any) << c.name;
        if (!c.any) continue;
        EXPECT_EQ((std::vector<double>{b.x1, b.y1, b.x2, b.y2}),
                  (std::vector<double>{c.expected.x1, c.expected.y1, c.expected.x2, c.expected.y2}))
            << c.name;
    }
    // A NaN anywhere makes the bounds NaN, so that no box is taken from them.
    PathList nan;
    nan.moveTo(1, 1);
    nan.lineTo(std::nan(""), 2);
    nan.lineTo(5, 5);
    PathBounds b{};
    ASSERT_TRUE(boundsOf(nan, b));
    EXPECT_TRUE(std::isnan(b.x1) && std::isnan(b.x2));
}

}  // namespace
}  // namespace spanlet
