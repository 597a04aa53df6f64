// Stroke styling, checked on real cairo contexts: caps, widths, dashes, sources, gradients, pixels.
#include "render/stroke_style.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "geometry/curve_record.h"

namespace spanlet {
namespace {

// Side of the square test surface in pixels. The fixed coordinates in the tests, such as the main
// line from x 10 to 90 at y 50, assume this size.
constexpr int kSize = 100;

// Builds an opaque colour; PF_PixelFloat holds alpha first, then red, green, blue. The tests set
// opacity through the record's separate opacity fields, so alpha stays 1 here.
PF_PixelFloat rgb(float r, float g, float b) { return PF_PixelFloat{1.0f, r, g, b}; }

// A record with both contexts on one surface, its controls at their defaults, and a horizontal
// line across the middle as the frame's only path (a handle line below it when asked for).
class Styling : public ::testing::Test {
protected:
    // Besides gtest, some tests call this by hand between table rows, after TearDown, to get an
    // empty surface, a fresh path and default controls. The two contexts share pixels but keep
    // their own path, width, cap, dash, source and error state, which several tests rely on.
    void SetUp() override {
        // Zeroing first switches off the outer stroke, dashes, gradient and handles, since no line
        // below sets their enable flags. Without it a repeated SetUp would carry over the previous
        // row's switches.
        p = myParams{};
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kSize, kSize);
        cr = cairo_create(surface);
        handlesCr = cairo_create(surface);
        p.mode = kModeLine;
        p.bezierAxis = kAxisX;
        p.capStyle = kCapRound;
        p.lineWidth = 10;
        p.color = rgb(0, 0, 1);
        p.opacity = 1;
        p.strokeWidth = 10;
        p.strokeColor = rgb(1, 0, 0);
        p.strokeOpacity = 1;
        p.dashLength = 10;
        p.dashGap = 10;
        p.handlesWidth = 4;
        p.handlesColor = rgb(0, 1, 0);
        p.handlesOpacity = 1;
        p.smoothness = 0.5;
        p.gradientStartOpacity = 1;
        p.gradientEndOpacity = 1;
        p.gradientStartColor = rgb(1, 0, 0);
        p.gradientEndColor = rgb(0, 1, 0);
        // At the default lineWidth of 10 this line covers rows 45 to 55, which is where the pixel
        // checks place its edges.
        cairo_move_to(cr, 10, 50);
        cairo_line_to(cr, 90, 50);
    }
    // The handles context as the driver passes it: only when the handles are on.
    cairo_t* handles() const { return p.handlesEnable ? handlesCr : nullptr; }

    // Must run before a repeated SetUp, which overwrites the three pointers and would otherwise
    // leak the objects they hold. Destroying a context that is in an error state is fine too.
    void TearDown() override {
        cairo_destroy(cr);
        cairo_destroy(handlesCr);
        cairo_surface_destroy(surface);
    }

    // Sets the flag as well as the path, so call it before handles(), which returns null while
    // handlesEnable is 0. The line is 4 px wide and covers rows 78 to 82.
    void addHandleLine() {
        p.handlesEnable = 1;
        cairo_move_to(handlesCr, 10, 80);
        cairo_line_to(handlesCr, 90, 80);
    }

    // The premultiplied surface word at (x, y).
    std::uint32_t pixel(int x, int y) {
        // cairo may still hold pending drawing, so it has to be flushed before the pixel memory is
        // read directly.
        cairo_surface_flush(surface);
        std::uint32_t w;
        // The stride is in bytes and may exceed 4 × width, hence the byte arithmetic. An ARGB32
        // pixel is a native-endian word with alpha in the top byte, so opaque blue reads
        // 0xFF0000FF.
        std::memcpy(&w, cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface) + 4 * x,
                    4);
        return w;
    }

    // cairo rounds a half-opaque colour either way; one step of 255 is within what it may do.
    static bool near(std::uint32_t word, std::uint32_t expected) {
        // Compares the four 8-bit channels one by one, so a carry between bytes cannot hide or
        // fake a difference: 0x80000080 matches 0x7F00007F, while 0x81 in a channel against 0x7F
        // does not.
        for (int shift = 0; shift < 32; shift += 8) {
            const int a = (word >> shift) & 255, b = (expected >> shift) & 255;
            if (a - b > 1 || b - a > 1) return false;
        }
        return true;
    }

    // Returns the dash pattern set on cr and writes its offset. The vector is sized from the count
    // first because cairo copies the whole array; an undashed context gives an empty vector.
    std::vector<double> dashes(cairo_t* cr, double* offset) {
        std::vector<double> d(cairo_get_dash_count(cr));
        cairo_get_dash(cr, d.data(), offset);
        return d;
    }

    // The solid source of cr as r, g, b, a; fails the test for any other source.
    std::array<double, 4> solid(cairo_t* cr) {
        std::array<double, 4> c{};
        // cairo reports a type mismatch for a gradient source, which fails the expectation and
        // leaves c at zeros. The source is borrowed from the context and must not be destroyed
        // here.
        EXPECT_EQ(cairo_pattern_get_rgba(cairo_get_source(cr), &c[0], &c[1], &c[2], &c[3]),
                  CAIRO_STATUS_SUCCESS);
        return c;
    }

    // Tells a preserving stroke from a consuming one: cairo_stroke clears the current path,
    // cairo_stroke_preserve keeps it. The copied path belongs to the caller and is freed before
    // returning.
    bool hasPath(cairo_t* cr) {
        cairo_path_t* path = cairo_copy_path(cr);
        const bool any = path->num_data > 0;
        cairo_path_destroy(path);
        return any;
    }

    myParams p{};
    cairo_surface_t* surface = nullptr;
    cairo_t* cr = nullptr;
    cairo_t* handlesCr = nullptr;
};

// Values 0 and 4 must give an empty optional rather than some default cap, so a caller can leave
// the context's cap as it was. The cap column is not read for those rows.
TEST(Caps, PopupValuesMapToCairoCaps) {
    struct {
        std::int32_t style;
        bool set;
        cairo_line_cap_t cap;
    } cases[] = {{kCapButt, true, CAIRO_LINE_CAP_BUTT},
                 {kCapRound, true, CAIRO_LINE_CAP_ROUND},
                 {kCapProjecting, true, CAIRO_LINE_CAP_SQUARE},
                 {0, false, CAIRO_LINE_CAP_BUTT},
                 {4, false, CAIRO_LINE_CAP_BUTT}};
    for (const auto& c : cases) {
        const auto cap = capFor(c.style);
        ASSERT_EQ(cap.has_value(), c.set) << c.style;
        if (c.set) {
            EXPECT_EQ(*cap, c.cap) << c.style;
        }
    }
}

// Checks what styleNewContexts sets and what it leaves for later. When the handles are off it
// receives null for their context, so handlesCr must keep cairo's defaults: width 2 and a butt
// cap.
TEST_F(Styling, NewContextsGetTheCapAndTheHandlesWidth) {
    struct {
        const char* name;
        std::int32_t style;
        Flag handles;
        cairo_line_cap_t cap;
        double handlesWidth;
    } cases[] = {{"projecting with handles", kCapProjecting, 1, CAIRO_LINE_CAP_SQUARE, 4},
                 {"round without handles", kCapRound, 0, CAIRO_LINE_CAP_ROUND, 2},
                 {"unknown cap keeps cairo's butt", 9, 1, CAIRO_LINE_CAP_BUTT, 4}};
    for (const auto& c : cases) {
        // A context remembers its cap and width, so reusing one would let the previous row's
        // projecting or round cap pass for the unknown cap's result.
        cairo_destroy(cr);
        cairo_destroy(handlesCr);
        cr = cairo_create(surface);
        handlesCr = cairo_create(surface);
        p.capStyle = c.style;
        p.handlesEnable = c.handles;
        styleNewContexts(cr, handles(), p);
        EXPECT_EQ(cairo_get_line_cap(cr), c.cap) << c.name;
        EXPECT_DOUBLE_EQ(cairo_get_line_width(cr), 2.0) << c.name << ": main width waits for styling";
        EXPECT_DOUBLE_EQ(cairo_get_line_width(handlesCr), c.handlesWidth) << c.name;
        EXPECT_EQ(cairo_get_line_cap(handlesCr), c.handles ? c.cap : CAIRO_LINE_CAP_BUTT) << c.name;
    }
}

// With projecting caps settleSettings lowers strokeWidth to the gap when it is larger and stores
// the resulting width in dashStrokeAdjust: width 20 with gap 5 gives 5 and 5, width 4 with gap 10
// gives 4 and 4. Other caps keep their width and an adjustment of 0.
TEST_F(Styling, ProjectingCapsLimitTheOuterWidthToTheGap) {
    struct {
        const char* name;
        std::int32_t cap;
        double width, gap;
        double expectedWidth, expectedAdjust;
    } cases[] = {{"projecting, width above gap", kCapProjecting, 20, 5, 5, 5},
                 {"projecting, gap at its default", kCapProjecting, 20, 10, 10, 10},
                 {"projecting, width below gap", kCapProjecting, 4, 10, 4, 4},
                 {"round leaves it alone", kCapRound, 20, 5, 20, 0},
                 {"butt leaves it alone", kCapButt, 20, 5, 20, 0}};
    for (const auto& c : cases) {
        p.capStyle = c.cap;
        p.strokeWidth = c.width;
        p.dashGap = c.gap;
        // p carries over from row to row, so without this reset the round and butt rows would see
        // the adjustment left by a projecting one.
        p.dashStrokeAdjust = 0;
        settleSettings(p);
        EXPECT_DOUBLE_EQ(p.strokeWidth, c.expectedWidth) << c.name;
        EXPECT_DOUBLE_EQ(p.dashStrokeAdjust, c.expectedAdjust) << c.name;
    }
}

// The expected width is lineWidth 10 plus the settled stroke width: 10 + 5 = 15 when the gap
// limits it, 10 + 20 = 30 for round caps. In the first row the offset reads 0 as well, because it
// goes when the dashes do.
TEST_F(Styling, OuterStrokeWidthDashesAndColourAsStroked) {
    struct {
        const char* name;
        std::int32_t cap;
        double width;
        Flag dash;
        double expectedWidth;
        std::vector<double> expectedDashes;
        double expectedOffset;
    } cases[] = {
        // Projecting, Width 20, Gap 5: lineWidth + 5 wide, dashes [10 + 5, 5 - 5], which cairo
        // keeps as no dash at all: undashed in effect.
        {"projecting, width above gap, dashed", kCapProjecting, 20, 1, 15, {}, 0},
        // Projecting, Width 3, Gap 5: dashes [10 + 3, 5 - 3], offset 3 + 1.5.
        {"projecting, width below gap, dashed", kCapProjecting, 3, 1, 13, {13, 2}, 4.5},
        {"round, dashed: the main dashes", kCapRound, 20, 1, 30, {10, 5}, 3},
        {"projecting, undashed: width limited all the same", kCapProjecting, 20, 0, 15, {}, 0},
    };
    for (const auto& c : cases) {
        // A new surface for each row makes the painted-pixel check below speak for this row alone.
        TearDown();
        SetUp();
        p.capStyle = c.cap;
        p.strokeEnable = 1;
        p.strokeWidth = c.width;
        p.strokeOpacity = 0.5;
        p.opacity = 0.8;
        p.dashEnable = c.dash;
        p.dashGap = 5;
        p.dashOffset = 3;
        // Has to come before strokeOuter, which works from the limited strokeWidth and the
        // adjustment stored here.
        settleSettings(p);
        strokeOuter(cr, p);
        EXPECT_DOUBLE_EQ(cairo_get_line_width(cr), c.expectedWidth) << c.name;
        double offset = 0;
        EXPECT_EQ(dashes(cr, &offset), c.expectedDashes) << c.name;
        EXPECT_DOUBLE_EQ(offset, c.expectedOffset) << c.name;
        const auto source = solid(cr);
        // The red outer colour with alpha 0.5 × 0.8 = 0.4.
        EXPECT_EQ(source, (std::array<double, 4>{1, 0, 0, 0.4})) << c.name << ": strokeOpacity × opacity";
        EXPECT_TRUE(hasPath(cr)) << c.name << ": the path is kept for the main stroke";
        // x 12 lies inside the first dash in the dashed rows: dash 13 at offset 4.5 runs from x 10
        // to 18.5, dash 10 at offset 3 from 10 to 17.
        EXPECT_NE(pixel(12, 50) >> 24, 0u) << c.name << ": painted";
    }
}

TEST_F(Styling, NoOuterStrokeWhenDisabledOrOfWidthZero) {
    struct {
        const char* name;
        Flag enable;
        double width;
    } cases[] = {{"enabled with width 0", 1, 0}, {"disabled with width 10", 0, 10}};
    for (const auto& c : cases) {
        TearDown();
        SetUp();
        p.strokeEnable = c.enable;
        p.strokeWidth = c.width;
        strokeOuter(cr, p);
        // 2.0 is cairo's default width, so strokeOuter must have left the context alone rather
        // than painted something invisible.
        EXPECT_DOUBLE_EQ(cairo_get_line_width(cr), 2.0) << c.name;
        EXPECT_EQ(pixel(50, 50), 0u) << c.name;
        strokeFrame(cr, handles(), p);
        // 2 px from the line's edge: only an outer stroke would reach there.
        EXPECT_EQ(pixel(50, 57), 0u) << c.name;
        EXPECT_EQ(pixel(50, 50), 0xFF0000FFu) << c.name << ": the main line alone";
    }
}

// The outer stroke covers rows 40 to 60 and the main line rows 45 to 55. If strokeFrame painted
// them in the other order, row 50 would be red.
TEST_F(Styling, OuterStrokeSitsBehindTheMainLine) {
    p.strokeEnable = 1;
    strokeFrame(cr, handles(), p);
    EXPECT_EQ(pixel(50, 50), 0xFF0000FFu) << "main colour on the line";
    EXPECT_EQ(pixel(50, 57), 0xFFFF0000u) << "outer colour 5 px outside the centre line";
    EXPECT_EQ(pixel(50, 62), 0u) << "outer stroke is lineWidth + strokeWidth = 20 wide";
}

// With the outer stroke off its dash call has no visible effect: the main dashes replace it.
TEST_F(Styling, MainWidthDashesAndSolidSource) {
    p.strokeEnable = 0;
    p.dashEnable = 1;
    p.dashLength = 6;
    p.dashGap = 4;
    p.dashOffset = 1;
    // Butt caps keep the gap empty: a round cap on a 7 px line would reach 3.5 px past the dash
    // end at x 15 and cover the pixel checked at x 17.
    p.capStyle = kCapButt;
    p.lineWidth = 7;
    // These fractions are exact in float, so the doubles read back from cairo can be compared for
    // equality.
    p.color = rgb(0.25f, 0.5f, 0.75f);
    p.opacity = 0.5;
    styleNewContexts(cr, handles(), p);
    strokeFrame(cr, handles(), p);
    EXPECT_DOUBLE_EQ(cairo_get_line_width(cr), 7);
    double offset = 0;
    EXPECT_EQ(dashes(cr, &offset), (std::vector<double>{6, 4}));
    EXPECT_DOUBLE_EQ(offset, 1);
    EXPECT_EQ(solid(cr), (std::array<double, 4>{0.25, 0.5, 0.75, 0.5}));
    EXPECT_FALSE(hasPath(cr)) << "stroked";
    // Offset 1 moves the first dash to x 10..15 and the first gap to 15..19.
    EXPECT_NE(pixel(12, 50) >> 24, 0u);
    EXPECT_EQ(pixel(17, 50), 0u);
}

// The gradient line runs along one axis only, taking a single coordinate from End: horizontal ends
// at (End x, Start y) = (110, 50), vertical at (Start x, End y) = (10, 20). Line mode runs along
// the chosen axis, Arc and Pipe across it.
TEST_F(Styling, LinearGradientRunsByModeAndAxis) {
    struct {
        const char* name;
        std::int32_t mode, axis;
        double x1, y1;  // end of the gradient line; it starts at Start (10, 50)
    } cases[] = {{"Line, X: horizontal", kModeLine, kAxisX, 110, 50},
                 {"Line, Y: vertical", kModeLine, kAxisY, 10, 20},
                 {"Arc, X: vertical", kModeArc, kAxisX, 10, 20},
                 {"Arc, Y: horizontal", kModeArc, kAxisY, 110, 50},
                 {"Pipe, X: vertical", kModePipe, kAxisX, 10, 20},
                 {"Pipe, Y: horizontal", kModePipe, kAxisY, 110, 50}};
    for (const auto& c : cases) {
        p.mode = c.mode;
        p.bezierAxis = c.axis;
        p.gradientEnable = 1;
        p.gradientType = kGradientLinear;
        p.start = A_FloatPoint{10, 50};
        p.end = A_FloatPoint{110, 20};
        setMainStyle(cr, p);
        cairo_pattern_t* source = cairo_get_source(cr);
        // Asserted rather than expected, because for another pattern type the call below would
        // leave the four coordinates unset.
        ASSERT_EQ(cairo_pattern_get_type(source), CAIRO_PATTERN_TYPE_LINEAR) << c.name;
        double x0, y0, x1, y1;
        cairo_pattern_get_linear_points(source, &x0, &y0, &x1, &y1);
        EXPECT_EQ((std::array<double, 4>{x0, y0, x1, y1}), (std::array<double, 4>{10, 50, c.x1, c.y1})) << c.name;
    }
}

// The radius is twice the smoothness times the distance from Start to End: 2 × 0.5 × 50 = 50 and 2
// × 0.1 × 50 = 10. Both circles are centred on Start and the inner one has radius 0; End on Start
// gives a radius of 0, still a valid pattern.
TEST_F(Styling, RadialGradientAroundStart) {
    struct {
        const char* name;
        double ex, ey, smoothness, radius;
    } cases[] = {{"Start (0,0), End (30,40), Smoothness 50", 30, 40, 0.5, 50},
                 {"Smoothness at its floor", 30, 40, 0.1, 10},
                 {"End on Start", 0, 0, 1.0, 0}};
    for (const auto& c : cases) {
        p.start = A_FloatPoint{0, 0};
        p.end = A_FloatPoint{c.ex, c.ey};
        p.gradientEnable = 1;
        p.gradientType = kGradientRadial;
        p.smoothness = c.smoothness;
        setMainStyle(cr, p);
        double x0, y0, r0, x1, y1, r1;
        ASSERT_EQ(cairo_pattern_get_radial_circles(cairo_get_source(cr), &x0, &y0, &r0, &x1, &y1, &r1),
                  CAIRO_STATUS_SUCCESS)
            << c.name;
        EXPECT_EQ((std::array<double, 6>{x0, y0, r0, x1, y1, r1}), (std::array<double, 6>{0, 0, 0, 0, 0, c.radius}))
            << c.name;
    }
}

// Stop alpha is the stop's own opacity times the overall one: 1 × 0.5 = 0.5 at the start, 0.6 ×
// 0.5 = 0.3 at the end. The arrays hold offset, red, green, blue, alpha.
TEST_F(Styling, GradientStopsCarryTheOverallOpacityAndThePatternIsHandedOver) {
    p.gradientEnable = 1;
    p.gradientType = kGradientLinear;
    p.gradientStartColor = rgb(1, 0.5f, 0);
    p.gradientEndColor = rgb(0, 0.25f, 1);
    p.gradientStartOpacity = 1;
    p.gradientEndOpacity = 0.6;
    p.opacity = 0.5;
    setMainStyle(cr, p);
    cairo_pattern_t* source = cairo_get_source(cr);
    int count = 0;
    ASSERT_EQ(cairo_pattern_get_color_stop_count(source, &count), CAIRO_STATUS_SUCCESS);
    ASSERT_EQ(count, 2);
    std::array<double, 5> stop0{}, stop1{};
    cairo_pattern_get_color_stop_rgba(source, 0, &stop0[0], &stop0[1], &stop0[2], &stop0[3], &stop0[4]);
    cairo_pattern_get_color_stop_rgba(source, 1, &stop1[0], &stop1[1], &stop1[2], &stop1[3], &stop1[4]);
    EXPECT_EQ(stop0, (std::array<double, 5>{0, 1, 0.5, 0, 0.5}));
    EXPECT_EQ(stop1[0], 1);
    EXPECT_EQ(stop1[1], 0);
    EXPECT_EQ(stop1[2], 0.25);
    EXPECT_EQ(stop1[3], 1);
    EXPECT_DOUBLE_EQ(stop1[4], 0.3);
    EXPECT_EQ(cairo_pattern_get_extend(source), CAIRO_EXTEND_PAD) << "cairo's default for gradients";
    // cairo_set_source takes its own reference and cairo_get_source adds none, so setMainStyle has
    // to drop the one it created. A count of 2 would mean one pattern leaked per call.
    EXPECT_EQ(cairo_pattern_get_reference_count(source), 1u) << "only the context still holds it";
}

TEST_F(Styling, HandlesAreStrokedLastWithTheirOwnOpacity) {
    addHandleLine();
    cairo_move_to(handlesCr, 50, 20);
    // The crossing at (50, 50) shows the stroking order, while (30, 50), clear of this 4 px line,
    // shows the curve alone.
    cairo_line_to(handlesCr, 50, 60);  // crosses the main line
    p.opacity = 0.5;
    p.handlesOpacity = 1;
    styleNewContexts(cr, handles(), p);
    strokeFrame(cr, handles(), p);
    EXPECT_EQ(solid(handlesCr), (std::array<double, 4>{0, 1, 0, 1})) << "not scaled by the overall opacity";
    EXPECT_EQ(pixel(50, 80), 0xFF00FF00u);
    EXPECT_EQ(pixel(50, 50), 0xFF00FF00u) << "on top of the curve";
    // Surface words are premultiplied, so blue at half opacity has about 0x7F in both the alpha
    // and the blue byte.
    EXPECT_PRED2(near, pixel(30, 50), 0x7F00007Fu) << "the curve at half opacity";
}

// cairo refuses an all-zero dash and puts the main context in an error state: the main context
// paints nothing for the rest of the frame, while the handles still draw.
TEST_F(Styling, AllZeroDashPaintsNothingButTheHandles) {
    addHandleLine();
    p.handlesOpacity = 0.5;
    // With the outer stroke on as well, both strokes meant for the main context are covered by the
    // check that nothing is painted.
    p.strokeEnable = 1;
    p.dashEnable = 1;
    p.dashLength = 0;
    p.dashGap = 0;
    styleNewContexts(cr, handles(), p);
    strokeFrame(cr, handles(), p);
    // A cairo error sticks to its context and later calls on it do nothing, but it does not spread
    // to handlesCr, although both draw on the same surface.
    EXPECT_EQ(cairo_status(cr), CAIRO_STATUS_INVALID_DASH);
    EXPECT_EQ(pixel(50, 50), 0u);
    EXPECT_EQ(pixel(50, 53), 0u);
    EXPECT_PRED2(near, pixel(50, 80), 0x7F007F00u) << "handles at 50 %";
}

}  // namespace
}  // namespace spanlet
