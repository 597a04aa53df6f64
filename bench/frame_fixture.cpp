// One benchmark row: the module's render through the host, and what the same frame costs cairo and memcpy.
#include "frame_fixture.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstring>

#include "support/error.h"
#include "geometry/frame_paths.h"
#include "host/record_fill.h"
#include "project/project.h"
#include "render/path_replay.h"
#include "host/command_report.h"

namespace spanlet::bench {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point begin) {
    return std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
}

// The record is filled outside any command, so the colours are converted here as a host converts
// them; the picture comparison below would show any difference.
PF_Err colorFromDef(PF_ProgPtr, const PF_ParamDef* def, PF_PixelFloat* out) {
    // The channels are 8-bit, so dividing by 255 takes 0 to 0.0 and 255 to exactly 1.0; 128
    // becomes about 0.502. Alpha comes first in the result.
    const PF_Pixel& c = def->u.cd.value;
    *out = PF_PixelFloat{c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
    return PF_Err_NONE;
}
const PF_ColorParamSuite1 kColors{colorFromDef};

// Rows are padding bytes longer than their pixels: width 100 with padding 16 gives rowbytes 416,
// and 50 rows take 20800 bytes, all zero. def.data points into w.bytes, so the vector must not be
// resized afterwards without setting the pointer again.
void makeWorld(HostWorld& w, int width, int height, int padding) {
    w.def = PF_LayerDef{};
    w.def.width = width;
    w.def.height = height;
    w.def.rowbytes = width * 4 + padding;
    w.def.extent_hint = PF_Rect{0, 0, width, height};
    w.bytes.assign(static_cast<std::size_t>(w.def.rowbytes) * height, 0);
    w.def.data = reinterpret_cast<PF_Pixel*>(w.bytes.data());
}

// An opaque layer with colour in every pixel, so that compositing has to look at all of them.
void paintLayer(HostWorld& w) {
    // Bytes run alpha, red, green, blue. Red rises with x and green with y, and integer division
    // keeps both below 255: at width 100 the last column gets 99 * 255 / 100 = 252.
    for (int y = 0; y < w.def.height; ++y) {
        for (int x = 0; x < w.def.width; ++x) {
            std::uint8_t* px = w.bytes.data() + static_cast<std::size_t>(y) * w.def.rowbytes + 4 * x;
            px[0] = 255;
            px[1] = static_cast<std::uint8_t>(x * 255 / w.def.width);
            px[2] = static_cast<std::uint8_t>(y * 255 / w.def.height);
            px[3] = 128;
        }
    }
}

// Needs a record that buildFramePaths has already filled. Everything paintBaseline uses besides
// the path itself is settled here, so no conversion is left inside the timed stroke.
StrokeStyle styleOf(const myParams& p) {
    StrokeStyle s;
    s.lineWidth = p.lineWidth;
    s.capStyle = p.capStyle;
    s.red = p.color.red, s.green = p.color.green, s.blue = p.color.blue, s.alpha = p.opacity;
    // The settled record has projecting caps' outer stroke narrowed to the dash gap already, and
    // its dashes stretched by as much.
    const double strokeWidth = p.strokeWidth, adjust = p.dashStrokeAdjust;
    s.outer = p.strokeEnable && strokeWidth > 0;
    // Both strokes follow the same centre line, so the outer one needs the line's width as well: a
    // line of 10 with a stroke of 4 gives 14, which shows 2 on either side.
    s.outerWidth = strokeWidth + p.lineWidth;
    s.outerRed = p.strokeColor.red, s.outerGreen = p.strokeColor.green, s.outerBlue = p.strokeColor.blue;
    // The overall opacity scales the stroke's own, so 0.5 of 0.5 paints at 0.25. The gradient's
    // stops below are scaled the same way.
    s.outerAlpha = p.strokeOpacity * p.opacity;
    s.dashes = p.dashEnable;
    s.dash[0] = p.dashLength, s.dash[1] = p.dashGap, s.dashOffset = p.dashOffset;
    // What the dash gains the gap loses, so both patterns keep one period and stay in step. Dash
    // 20, gap 10 and adjust 4 give 24 and 6, still 30 in all; the offset grows by 2, so each outer
    // dash reaches 2 past the inner one at both ends.
    s.outerDash[0] = p.dashLength + adjust, s.outerDash[1] = p.dashGap - adjust;
    s.outerDashOffset = p.dashOffset + adjust * 0.5;
    if (p.gradientEnable) {
        const A_FloatPoint a = p.start;
        const A_FloatPoint b = p.end;
        s.from[0] = a.x, s.from[1] = a.y;
        if (p.gradientType == kGradientLinear) {
            s.linear = true;
            // True when both tests hold or both fail: line mode with the X axis, or another mode
            // with another axis. The end point then differs from the start in x alone, otherwise
            // in y alone, so the gradient is always level or upright, even if b lies diagonally
            // from a.
            const bool alongX = (p.mode == kModeLine) == (p.bezierAxis == kAxisX);
            s.to[0] = alongX ? b.x : a.x, s.to[1] = alongX ? a.y : b.y;
        } else {
            s.radial = true;
            // Twice the distance from start to end, scaled by smoothness: (0, 0) to (30, 40) is 50
            // long, so smoothness 0.5 gives a radius of 50.
            s.radius = 2.0 * std::hypot(b.x - a.x, b.y - a.y) * p.smoothness;
        }
        const PF_PixelFloat c0 = p.gradientStartColor, c1 = p.gradientEndColor;
        const double s0[4] = {c0.red, c0.green, c0.blue, p.gradientStartOpacity * p.opacity};
        const double s1[4] = {c1.red, c1.green, c1.blue, p.gradientEndOpacity * p.opacity};
        std::memcpy(s.stops[0], s0, sizeof s0);
        std::memcpy(s.stops[1], s1, sizeof s1);
    }
    return s;
}

// A header's length counts the header itself and its points, so adding it lands on the next
// header: 2 for a move, 4 for a curve. An empty path gives 0.
int countSubpaths(const cairo_path_t* path) {
    int n = 0;
    for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        if (path->data[i].header.type == CAIRO_PATH_MOVE_TO) ++n;
    }
    return n;
}

// Both in the output's layout; the padding is no one's business here.
std::string compareFrames(const std::vector<std::uint8_t>& module, const std::vector<std::uint8_t>& walked,
                          int width, int height, int rowbytes, const char* walk) {
    // Stops at the first difference in row order. Byte index 9 of a row is reported as pixel 2,
    // byte 1, which is red in this layout.
    for (int y = 0; y < height; ++y) {
        for (int i = 0; i < width * 4; ++i) {
            const std::size_t at = static_cast<std::size_t>(y) * rowbytes + i;
            if (module[at] != walked[at]) {
                return std::string("the ") + walk + " of the stroke baseline's picture differs from the module's frame at (" +
                       std::to_string(i / 4) + ", " + std::to_string(y) + "), byte " + std::to_string(i % 4) +
                       ": module " + std::to_string(module[at]) + ", baseline " + std::to_string(walked[at]);
            }
        }
    }
    return {};
}

}  // namespace

// The order matters: buildPaths reads the record that fillRecord has just filled. The caller keeps
// that record, since styleOf and paintableArea need it along with the paths.
PathRecord buildFramePaths(myParams& record, PF_ParamDef* const params[], PF_RationalScale downsample) {
    fillRecord(record, kColors, nullptr, downsample, params);
    return buildPaths(record);
}

// The steps build on each other: the worlds give the row layout, the record gives path and style,
// these give the picture, and the walks read the picture. The checks and counts run here once,
// outside the timed methods.
FrameFixture::FrameFixture(hostsim::Host& host, const Row& row) : host_(host), row_(row) {
    const FrameSize& size = row.size;
    hostsim::ProjectSettings settings;
    settings.width = size.layerWidth;
    settings.height = size.layerHeight;
    hostsim::Project project = hostsim::newProject(host.controls(), settings);
    hostsim::applyAssignments(project, host.controls(), row.workload.assignments);

    width_ = hostsim::scaledSize(size.layerWidth, size.downsample);
    height_ = hostsim::scaledSize(size.layerHeight, size.downsample);
    makeWorld(input_, width_, height_, row.workload.rowPadding);
    if (row.workload.composite) paintLayer(input_);
    makeWorld(output_, width_, height_, row.workload.rowPadding);
    rowbytes_ = output_.def.rowbytes;
    // The module's own choice, made the same way.
    inPlace_ = canDrawInPlace(output_.def, reinterpret_cast<PF_Pixel8*>(output_.def.data));
    params_ = std::make_unique<hostsim::ParamBlock>(host.controls(), hostsim::effectInstance(project), input_.def,
                                                    size.downsample, size.layerWidth, size.layerHeight);
    options_.layerWidth = width_;
    options_.layerHeight = height_;
    options_.downsampleX = options_.downsampleY = PF_RationalScale{size.downsample.num, size.downsample.den};

    // The frame's path as the module's own builders make it, taken out of cairo once.
    PF_ParamDef* const* params = params_->data();
    pathSurface_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    paths_ = buildFramePaths(record_, params, options_.downsampleX);
    pathContext_ = cairo_create(pathSurface_);
    // Nothing is stroked here; the context only collects the path so that it can be copied. The
    // copy belongs to this object and is freed in the destructor.
    replayPath(pathContext_, paths_.strokes);
    path_ = cairo_copy_path(pathContext_);
    subpaths_ = countSubpaths(path_);
    style_ = styleOf(record_);

    picture_ = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    // paintBaseline reads path_ and style_, so both must be set by now. The flush that follows
    // completes cairo's drawing before the pixels are read directly.
    paintBaseline(picture_);
    cairo_surface_flush(picture_);
    // memoryBaseline copies the picture as one block, and walk steps through it by width * 4, so
    // its rows must lie end to end.
    if (cairo_image_surface_get_stride(picture_) != width_ * 4) throw hostsim::Error("surface rows are padded");
    walkOut_.assign(static_cast<std::size_t>(rowbytes_) * height_, 0);
    copyOut_.assign(walkOut_.size(), 0);
    // The surface draws straight into walkOut_, so that vector must keep its storage for as long
    // as the surface exists.
    if (inPlace_) {
        walkSurface_ =
            cairo_image_surface_create_for_data(walkOut_.data(), CAIRO_FORMAT_ARGB32, width_, height_, rowbytes_);
    }

    // Besides checking that the command works, this first render fills output_ before anything is
    // counted.
    const hostsim::CommandReport first =
        host_.run(PF_Cmd_RENDER, options_, params_->data(), &output_.def, nullptr);
    if (first.result != PF_Err_NONE || !hostsim::isClean(first)) {
        throw hostsim::Error("render of " + row.workload.name + " failed: " + hostsim::describeError(first.result) +
                             "\n" + hostsim::leftoverSummary(first));
    }
    if (allocationsCountable()) {
        // The whole command as the host runs it, so the host's own note of each call it receives
        // is in the count too: a few dozen allocations that do not depend on the frame.
        startCountingAllocations();
        render();
        allocations_ = stopCountingAllocations();
        // Starting again resets the tally, so the render's allocations are not carried into the
        // baseline's.
        startCountingAllocations();
        strokeBaseline();
        baselineAllocations_ = stopCountingAllocations();
    }
    // When drawing is not in place, walk() itself goes to copyWalk() and walkOut_ stays zero,
    // which is why it is compared only for in-place rows.
    walk();
    copyWalk();
    if (!row.workload.composite) {
        if (inPlace_) mismatch_ = compareFrames(output_.bytes, walkOut_, width_, height_, rowbytes_, "walk in place");
        if (mismatch_.empty()) mismatch_ = compareFrames(output_.bytes, copyOut_, width_, height_, rowbytes_, "copy walk");
    }
}

// The body runs before the members are destroyed, so walkSurface_ is gone before the walkOut_
// bytes it points at. It stays null when the module does not draw in place.
FrameFixture::~FrameFixture() {
    if (path_) cairo_path_destroy(path_);
    if (pathContext_) cairo_destroy(pathContext_);
    if (pathSurface_) cairo_surface_destroy(pathSurface_);
    if (picture_) cairo_surface_destroy(picture_);
    if (walkSurface_) cairo_surface_destroy(walkSurface_);
}

// A new context each time means that no dash, cap or source is left over from an earlier call. The
// outer stroke goes first so that the line covers its middle.
void FrameFixture::paintBaseline(cairo_surface_t* surface) const {
    const StrokeStyle& s = style_;
    cairo_t* cr = cairo_create(surface);
    switch (s.capStyle) {
        case kCapButt: cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT); break;
        case kCapRound: cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND); break;
        case kCapProjecting: cairo_set_line_cap(cr, CAIRO_LINE_CAP_SQUARE); break;
        default: break;
    }
    cairo_append_path(cr, path_);
    if (s.outer) {
        if (s.dashes) cairo_set_dash(cr, s.outerDash, 2, s.outerDashOffset);
        cairo_set_line_width(cr, s.outerWidth);
        cairo_set_source_rgba(cr, s.outerRed, s.outerGreen, s.outerBlue, s.outerAlpha);
        // Preserving keeps the path for the second stroke below; a plain stroke would clear it and
        // the line would not be drawn.
        cairo_stroke_preserve(cr);
    }
    cairo_set_line_width(cr, s.lineWidth);
    // Replaces the outer dash pattern, which would otherwise still be set for the line.
    if (s.dashes) cairo_set_dash(cr, s.dash, 2, s.dashOffset);
    cairo_pattern_t* gradient = nullptr;
    // styleOf sets at most one of linear and radial, so at most one pattern is made and the single
    // destroy below is enough.
    if (s.linear) gradient = cairo_pattern_create_linear(s.from[0], s.from[1], s.to[0], s.to[1]);
    if (s.radial) gradient = cairo_pattern_create_radial(s.from[0], s.from[1], 0, s.from[0], s.from[1], s.radius);
    if (gradient) {
        for (int i = 0; i < 2; ++i) {
            cairo_pattern_add_color_stop_rgba(gradient, i, s.stops[i][0], s.stops[i][1], s.stops[i][2], s.stops[i][3]);
        }
        cairo_set_source(cr, gradient);
    } else {
        cairo_set_source_rgba(cr, s.red, s.green, s.blue, s.alpha);
    }
    cairo_stroke(cr);
    // The context holds its own reference to the pattern, so this drops only the one taken at
    // creation.
    if (gradient) cairo_pattern_destroy(gradient);
    cairo_destroy(cr);
}

// Returns the time the host measured around the entry point, not the time of the whole run call,
// so the host's own work stays out of the figure.
double FrameFixture::render() {
    const hostsim::CommandReport report =
        host_.run(PF_Cmd_RENDER, options_, params_->data(), &output_.def, nullptr);
    if (report.result != PF_Err_NONE) {
        throw hostsim::Error("render of " + row_.workload.name + " failed: " + hostsim::describeError(report.result));
    }
    return report.entryMs;
}

// The clock covers making and freeing the surface and context as well as the strokes, since each
// call starts from a new surface.
double FrameFixture::strokeBaseline() {
    const auto begin = Clock::now();
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width_, height_);
    paintBaseline(surface);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
    return msSince(begin);
}

// Copies the pixels alone as one block, 8294400 bytes at 1920 by 1080. With padded rows it does
// not keep the output's layout, which is harmless because copyOut_ is compared only during set-up,
// before this can run.
double FrameFixture::memoryBaseline() {
    const std::uint8_t* src = cairo_image_surface_get_data(picture_);
    const auto begin = Clock::now();
    std::memcpy(copyOut_.data(), src, static_cast<std::size_t>(width_) * height_ * 4);
    // Makes the compiler treat the written memory as used, so it cannot drop a copy whose result
    // is never read.
    benchmark::ClobberMemory();
    return msSince(begin);
}

double FrameFixture::memset() {
    const auto begin = Clock::now();
    // The std:: is needed: inside the class, plain memset would name this method.
    std::memset(copyOut_.data(), 0, static_cast<std::size_t>(width_) * height_ * 4);
    benchmark::ClobberMemory();
    return msSince(begin);
}

// Adds two timed spans, the clear and the conversion; the copy of the picture between them is left
// out because the module has no such step.
double FrameFixture::walk() {
    if (!inPlace_) return copyWalk();
    auto begin = Clock::now();
    clearSurface(walkSurface_);
    double ms = msSince(begin);
    // What cairo's strokes would leave there, put in behind cairo's back; cairo must hear of it, or
    // it takes the next clear for one it can skip.
    const std::uint8_t* src = cairo_image_surface_get_data(picture_);
    // Goes row by row because the strides differ: at width 100 with padding 16, source rows start
    // 400 bytes apart and output rows 416. It must be repeated on each call, since the conversion
    // below overwrites the premultiplied pixels it reads.
    for (int y = 0; y < height_; ++y) {
        std::memcpy(walkOut_.data() + static_cast<std::size_t>(y) * rowbytes_, src + static_cast<std::size_t>(y) * width_ * 4,
                    static_cast<std::size_t>(width_) * 4);
    }
    cairo_surface_mark_dirty(walkSurface_);
    begin = Clock::now();
    // Finding the drawn box is inside the timed span, so its cost counts as part of the walk here
    // and in copyWalk.
    const PixelBox drawn = paintableArea(paths_, record_, width_, height_);
    unpremultiplyInPlace(walkOut_.data(), rowbytes_, width_, height_, drawn);
    benchmark::ClobberMemory();
    return ms + msSince(begin);
}

// Reads picture_ and writes to copyOut_, so the source stays premultiplied and the call can be
// repeated without preparing it again.
double FrameFixture::copyWalk() {
    const std::uint8_t* src = cairo_image_surface_get_data(picture_);
    const int stride = cairo_image_surface_get_stride(picture_);
    const auto begin = Clock::now();
    const PixelBox drawn = paintableArea(paths_, record_, width_, height_);
    unpremultiplyFrame(src, stride, copyOut_.data(), rowbytes_, width_, height_, drawn);
    benchmark::ClobberMemory();
    return msSince(begin);
}

}  // namespace spanlet::bench
