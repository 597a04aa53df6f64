// Speed of the pixel walk against a plain copy of the same frame, at 1080p and 4K.
#include <benchmark/benchmark.h>

#include <cairo.h>

#include <cstring>
#include <vector>

#include "render/path_replay.h"
#include "render/pixel_transfer.h"

namespace {

// The default frame: one 10 px grey Line-style curve from 25 % to 75 % of the frame, Curvature 75 %,
// round caps. The path is kept so that the walk can bound what it covers, as the driver does.
struct Frame {
    Frame(int w, int h, double alpha) : width(w), height(h), rowbytes(w * 4) {
        surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
        cr = cairo_create(surface);
        const double ax = 0.25 * w, ay = 0.25 * h, dx = 0.5 * w;
        const double ex = 0.75 * w, ey = 0.75 * h;
        cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
        cairo_set_line_width(cr, 10);
        cairo_set_source_rgba(cr, 128 / 255.0, 128 / 255.0, 128 / 255.0, alpha);
        paths.strokes.moveTo(ax, ay);
        paths.strokes.curveTo(ax + 0.75 * dx, ay, ex - 0.75 * dx, ey, ex, ey);
        spanlet::replayPath(cr, paths.strokes);
        cairo_stroke(cr);
        cairo_surface_flush(surface);
        output.resize(static_cast<size_t>(rowbytes) * h);
        record.lineWidth = 10;
    }
    ~Frame() {
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }

    int width, height, rowbytes;
    cairo_surface_t* surface;
    cairo_t* cr;
    spanlet::myParams record{};
    spanlet::PathRecord paths;
    std::vector<std::uint8_t> output;
};

void walk(benchmark::State& state, int w, int h, double alpha) {
    Frame f(w, h, alpha);
    const std::uint8_t* data = cairo_image_surface_get_data(f.surface);
    const int stride = cairo_image_surface_get_stride(f.surface);
    for (auto _ : state) {
        const spanlet::PixelBox drawn = spanlet::paintableArea(f.paths, f.record, w, h);
        spanlet::unpremultiplyFrame(data, stride, f.output.data(), f.rowbytes, w, h, drawn);
        benchmark::DoNotOptimize(f.output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.output.size()));
}

// Without the bound: every pixel read.
void walk_whole(benchmark::State& state, int w, int h) {
    Frame f(w, h, 1.0);
    const std::uint8_t* data = cairo_image_surface_get_data(f.surface);
    const int stride = cairo_image_surface_get_stride(f.surface);
    for (auto _ : state) {
        spanlet::unpremultiplyFrame(data, stride, f.output.data(), f.rowbytes, w, h);
        benchmark::DoNotOptimize(f.output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.output.size()));
}

void copy(benchmark::State& state, int w, int h) {
    Frame f(w, h, 1.0);
    const std::uint8_t* data = cairo_image_surface_get_data(f.surface);
    for (auto _ : state) {
        std::memcpy(f.output.data(), data, f.output.size());
        benchmark::DoNotOptimize(f.output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(f.output.size()));
}

BENCHMARK_CAPTURE(copy, memcpy_1080p, 1920, 1080);
BENCHMARK_CAPTURE(walk, default_frame_1080p, 1920, 1080, 1.0);
BENCHMARK_CAPTURE(copy, memcpy_4k, 3840, 2160);
BENCHMARK_CAPTURE(walk, default_frame_4k, 3840, 2160, 1.0);
// Opacity below 100 % makes every stroke pixel take the dividing path.
BENCHMARK_CAPTURE(walk, half_opacity_1080p, 1920, 1080, 0.5);
BENCHMARK_CAPTURE(walk_whole, default_frame_1080p, 1920, 1080);

}  // namespace

BENCHMARK_MAIN();
