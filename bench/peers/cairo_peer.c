/* The hand-written pipeline the range benchmark measures spanlet-host against: the same draw-on fan
 * stroked with plain cairo on one reused surface, then either PNG files written with libpng at the
 * fast settings (zlib 1, run-length, the Up filter) or raw straight-alpha RGBA frames on standard
 * output. Several copies split a range by frame index, as worker processes do.
 *
 * Usage: cairo_peer png  WIDTH HEIGHT LINES FRAMES DIR [INDEX COUNT]
 *        cairo_peer raw  WIDTH HEIGHT LINES FRAMES      (frames to standard output)
 * The fan is the effect's default Line: Start at 25 %, 25 %, End at 75 %, 75 %, handles pulled 75 %
 * along x, LINES lines whose ends step up towards Start's level, width 6, round caps, grey; the
 * trim end goes from 0 to 100 % over the range (split at the curve parameter, not its length). */
#include <cairo.h>
#include <errno.h>
#include <png.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>
#include <zlib.h>

typedef struct { double x, y; } Point;

static Point lerp(Point a, Point b, double t) { Point p = {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; return p; }

/* The part of the cubic p0..p3 from 0 to t (de Casteljau). */
static void strokePart(cairo_t* cr, Point p0, Point p1, Point p2, Point p3, double t) {
    Point a = lerp(p0, p1, t), b = lerp(p1, p2, t), c = lerp(p2, p3, t);
    Point d = lerp(a, b, t), e = lerp(b, c, t), f = lerp(d, e, t);
    cairo_move_to(cr, p0.x, p0.y);
    cairo_curve_to(cr, a.x, a.y, d.x, d.y, f.x, f.y);
}

static void drawFrame(cairo_t* cr, int width, int height, int lines, double t) {
    cairo_save(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
    cairo_paint(cr);
    cairo_restore(cr);
    if (t <= 0) return;
    const Point s = {0.25 * width, 0.25 * height}, e = {0.75 * width, 0.75 * height};
    const double pull = 0.75 * (e.x - s.x), step = (e.y - s.y) / lines;
    for (int i = 0; i < lines; ++i) {
        Point end = {e.x, e.y - step * i};
        Point c1 = {s.x + pull, s.y}, c2 = {end.x - pull, end.y};
        strokePart(cr, s, c1, c2, end, t);
    }
    cairo_set_source_rgb(cr, 128 / 255.0, 128 / 255.0, 128 / 255.0);
    cairo_set_line_width(cr, 6);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
    cairo_stroke(cr);
}

/* cairo's premultiplied native ARGB32 words to straight R, G, B, A bytes, as its own PNG writer does. */
static void straightRow(const uint32_t* src, uint8_t* dst, int width) {
    for (int x = 0; x < width; ++x) {
        const uint32_t p = src[x], a = p >> 24;
        uint8_t* q = dst + 4 * x;
        if (a == 0) {
            q[0] = q[1] = q[2] = q[3] = 0;
        } else {
            q[0] = (uint8_t)((((p >> 16) & 255) * 255 + a / 2) / a);
            q[1] = (uint8_t)((((p >> 8) & 255) * 255 + a / 2) / a);
            q[2] = (uint8_t)(((p & 255) * 255 + a / 2) / a);
            q[3] = (uint8_t)a;
        }
    }
}

static int writePng(const char* path, cairo_surface_t* surface, uint8_t* row) {
    FILE* f = fopen(path, "wb");
    if (!f) return perror(path), 1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) return fclose(f), 1;
    png_init_io(png, f);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    const int width = cairo_image_surface_get_width(surface), height = cairo_image_surface_get_height(surface);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    const uint8_t* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    for (int y = 0; y < height; ++y) {
        straightRow((const uint32_t*)(data + (size_t)stride * y), row, width);
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    return fclose(f) != 0;
}

static int writeAll(const uint8_t* p, size_t n) {
    while (n > 0) {
        const ssize_t w = write(1, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return perror("write"), 1;
        p += w;
        n -= (size_t)w;
    }
    return 0;
}

int main(int argc, char** argv) {
    if (argc < 6 || (strcmp(argv[1], "png") != 0 && strcmp(argv[1], "raw") != 0) || (!strcmp(argv[1], "png") && argc < 7)) {
        fprintf(stderr, "usage: cairo_peer png|raw WIDTH HEIGHT LINES FRAMES [DIR [INDEX COUNT]]\n");
        return 2;
    }
    const int png = !strcmp(argv[1], "png");
    const int width = atoi(argv[2]), height = atoi(argv[3]), lines = atoi(argv[4]), frames = atoi(argv[5]);
    const int index = png && argc > 8 ? atoi(argv[7]) : 0, count = png && argc > 8 ? atoi(argv[8]) : 1;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(surface);
    const size_t frameBytes = (size_t)width * height * 4;
    uint8_t* out = malloc(png ? (size_t)width * 4 : frameBytes);
    char path[4096];
    for (int f = index; f < frames; f += count) {
        drawFrame(cr, width, height, lines, frames > 1 ? (double)f / (frames - 1) : 1);
        cairo_surface_flush(surface);
        if (png) {
            snprintf(path, sizeof path, "%s/f_%04d.png", argv[6], f);
            if (writePng(path, surface, out)) return 1;
            continue;
        }
        const uint8_t* data = cairo_image_surface_get_data(surface);
        const int stride = cairo_image_surface_get_stride(surface);
        for (int y = 0; y < height; ++y) straightRow((const uint32_t*)(data + (size_t)stride * y), out + (size_t)width * 4 * y, width);
        if (writeAll(out, frameBytes)) return 1;
    }
    free(out);
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    return 0;
}
