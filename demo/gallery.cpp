// spanlet-gallery: the demo's pictures around the rendered frames: a photo-like layer to composite
// over, the labelled contact sheet (each frame on dark and on a checkerboard) and the README strip.
#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Each owns one cairo object; a failed step throws and the guards let go of what was made.
struct SurfaceDeleter {
    // The guards may be let go in any order: cairo objects are reference counted, and a context
    // holds its own references to its target and its source pattern.
    void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
    void operator()(cairo_t* c) const { cairo_destroy(c); }
};
struct PatternDeleter {
    void operator()(cairo_pattern_t* p) const { cairo_pattern_destroy(p); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;
using Pattern = std::unique_ptr<cairo_pattern_t, PatternDeleter>;

// The dark background is the host's usual composition grey-black; the checkerboard is the usual
// sign of transparency, in squares big enough to read at a quarter of the frame.
constexpr double kDark[3] = {0.09, 0.10, 0.12};
// Lighter than kDark in every channel, so a dark tile still stands out from the page around it.
constexpr double kSheetBack[3] = {0.16, 0.17, 0.19};
constexpr int kCheckSquare = 12;

// One manifest line. `file` goes to loadPng as written, so a relative path is taken from the
// working directory.
struct Entry {
    std::string file;
    std::string title;
    std::string note;
};

Surface newSurface(int width, int height) {
    // cairo never returns null here; failure comes back as an error surface, so the status has to
    // be asked. A new image starts fully transparent.
    Surface s(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height));
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot make a " + std::to_string(width) + "x" + std::to_string(height) + " picture");
    }
    return s;
}

Surface loadPng(const std::string& path) {
    Surface s(cairo_image_surface_create_from_png(path.c_str()));
    // A missing file, a damaged PNG and lack of memory all arrive as this status, and cairo's own
    // wording goes into the message.
    if (cairo_surface_status(s.get()) != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot read '" + path + "': " + cairo_status_to_string(cairo_surface_status(s.get())));
    }
    return s;
}

void savePng(cairo_surface_t* s, const std::string& path) {
    cairo_surface_flush(s);
    cairo_status_t st = cairo_surface_write_to_png(s, path.c_str());
    if (st != CAIRO_STATUS_SUCCESS) {
        throw std::runtime_error("cannot write '" + path + "': " + cairo_status_to_string(st));
    }
}

void fillChecker(cairo_t* cr, double x, double y, double w, double h) {
    // The save and restore confine the clip to this tile; without them everything drawn later
    // would be cut to it.
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    cairo_set_source_rgb(cr, 0.80, 0.80, 0.80);
    cairo_paint(cr);
    cairo_set_source_rgb(cr, 0.97, 0.97, 0.97);
    for (int row = 0; row * kCheckSquare < h; ++row) {
        // Starting at row % 2 shifts every other row by one square: row 0 fills columns 0, 2, 4
        // and row 1 fills 1, 3, 5. Squares that cross the right or bottom edge are added whole and
        // cut by the clip.
        for (int col = row % 2; col * kCheckSquare < w; col += 2) {
            cairo_rectangle(cr, x + col * kCheckSquare, y + row * kCheckSquare, kCheckSquare, kCheckSquare);
        }
    }
    // All the light squares form one path, so a single fill paints them over the darker grey.
    cairo_fill(cr);
    cairo_restore(cr);
}

// The frame scaled into the box at (x, y), over the chosen background.
void drawTile(cairo_t* cr, cairo_surface_t* frame, double x, double y, double w, double h, bool checker) {
    if (checker) {
        fillChecker(cr, x, y, w, h);
    } else {
        cairo_set_source_rgb(cr, kDark[0], kDark[1], kDark[2]);
        cairo_rectangle(cr, x, y, w, h);
        cairo_fill(cr);
    }
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    cairo_clip(cr);
    // The translation comes before the scale, so x and y stay in sheet pixels; the other way round
    // they would be scaled too.
    cairo_translate(cr, x, y);
    // Each axis gets its own factor, so a frame of another shape is stretched to fill the box. A
    // 1920x1080 frame in a 384x216 tile is scaled by 0.2 both ways.
    cairo_scale(cr, w / cairo_image_surface_get_width(frame), h / cairo_image_surface_get_height(frame));
    // The source is fixed to the coordinates in force when it is set, so this has to follow the
    // translate and scale.
    cairo_set_source_surface(cr, frame, 0, 0);
    // The filter belongs to the pattern that the line above has just made; set any earlier, it
    // would be lost with the previous source.
    cairo_pattern_set_filter(cairo_get_source(cr), CAIRO_FILTER_GOOD);
    cairo_paint(cr);
    cairo_restore(cr);
}

void text(cairo_t* cr, double x, double y, double size, bool bold, const std::string& s, double grey) {
    cairo_select_font_face(cr, "DejaVu Sans", CAIRO_FONT_SLANT_NORMAL,
                           bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
    cairo_set_font_size(cr, size);
    cairo_set_source_rgb(cr, grey, grey, grey);
    // (x, y) is the left end of the baseline, not the top of the letters, and the string is drawn
    // as one line without wrapping.
    cairo_move_to(cr, x, y);
    cairo_show_text(cr, s.c_str());
}

// Gives at least one entry or throws, so makeSheet can count on having a row to lay out.
std::vector<Entry> readManifest(const std::string& path) {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot read the manifest '" + path + "'");
    std::vector<Entry> entries;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        auto a = line.find('\t');
        // With no first tab, b becomes npos as well, so the one check below covers either tab
        // missing.
        auto b = a == std::string::npos ? a : line.find('\t', a + 1);
        if (b == std::string::npos) throw std::runtime_error("manifest line is not FILE<tab>TITLE<tab>NOTE: " + line);
        // For "a.png<tab>Fan<tab>Ten lines" a is 5 and b is 9, giving substr(0, 5), substr(6, 3)
        // and substr(10). Any further tabs stay in the note.
        entries.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1), line.substr(b + 1)});
    }
    if (entries.empty()) throw std::runtime_error("the manifest '" + path + "' names no frames");
    return entries;
}

// A sunset over hills with a soft glow: enough structure and colour that a stroke composited over
// it reads as over a real layer, made here so the demo needs no photograph.
void makeLayer(const std::string& out, int w, int h) {
    Surface s = newSurface(w, h);
    Context cr(cairo_create(s.get()));
    // The gradient runs in pixels down the height. Below the last stop, at 0.75, cairo carries
    // that colour on.
    Pattern sky(cairo_pattern_create_linear(0, 0, 0, h));
    cairo_pattern_add_color_stop_rgb(sky.get(), 0.0, 0.10, 0.12, 0.30);
    cairo_pattern_add_color_stop_rgb(sky.get(), 0.55, 0.85, 0.45, 0.35);
    cairo_pattern_add_color_stop_rgb(sky.get(), 0.75, 0.98, 0.78, 0.50);
    cairo_set_source(cr.get(), sky.get());
    cairo_paint(cr.get());
    // Both circles share a centre, so this is a glow that grows from a point to 0.45 of the
    // height. Its alpha ends at 0, which leaves no visible rim and lets the full paint below spare
    // the rest of the sky.
    Pattern sun(cairo_pattern_create_radial(w * 0.68, h * 0.62, 0, w * 0.68, h * 0.62, h * 0.45));
    cairo_pattern_add_color_stop_rgba(sun.get(), 0.0, 1.0, 0.95, 0.80, 1.0);
    cairo_pattern_add_color_stop_rgba(sun.get(), 0.12, 1.0, 0.90, 0.60, 0.9);
    cairo_pattern_add_color_stop_rgba(sun.get(), 1.0, 1.0, 0.70, 0.40, 0.0);
    cairo_set_source(cr.get(), sun.get());
    cairo_paint(cr.get());
    // Each row is the ridge's mean height as a fraction of h, then red, green and blue. Since y
    // grows downwards, later hills sit lower, and being drawn last they cover the ones behind.
    const double hills[3][4] = {{0.62, 0.30, 0.22, 0.36}, {0.72, 0.20, 0.14, 0.24}, {0.84, 0.10, 0.08, 0.12}};
    for (int i = 0; i < 3; ++i) {
        cairo_move_to(cr.get(), 0, h);
        for (int x = 0; x <= w; x += 4) {
            double t = double(x) / w;
            // The two waves move the ridge by at most 0.08 of the height: the first hill of a
            // 1080-pixel layer stays between about 583 and 756. Using i in the frequency and phase
            // keeps the ridges from running parallel.
            double y = h * (hills[i][0] + 0.05 * std::sin(t * (5 + 3 * i) + i) + 0.03 * std::sin(t * 17 + 2 * i));
            cairo_line_to(cr.get(), x, y);
        }
        cairo_line_to(cr.get(), w, h);
        cairo_close_path(cr.get());
        cairo_set_source_rgb(cr.get(), hills[i][1], hills[i][2], hills[i][3]);
        cairo_fill(cr.get());
    }
    savePng(s.get(), out);
}

// Two frames a row, each as a dark and a checkerboard tile, the title and note above them.
void makeSheet(const std::string& manifest, const std::string& out) {
    const std::vector<Entry> entries = readManifest(manifest);
    const int tileW = 384, tileH = 216, gap = 8, labelH = 44, margin = 24, headH = 64;
    const int perRow = 2;
    // A cell is a pair of tiles under one label: 776 by 260 pixels.
    const int cellW = 2 * tileW + gap, cellH = labelH + tileH;
    // Rounds up, so an odd last entry gets a row of its own: 5 entries make (5 + 1) / 2 = 3 rows.
    const int rows = int(entries.size() + perRow - 1) / perRow;
    // Cells are 3 gaps apart but the tiles of a pair only one, so each pair reads as one frame.
    // With these sizes the width is 48 + 1552 + 24 = 1624.
    const int width = 2 * margin + perRow * cellW + (perRow - 1) * 3 * gap;
    const int height = headH + margin + rows * cellH + (rows - 1) * 2 * gap + margin;
    Surface s = newSurface(width, height);
    Context cr(cairo_create(s.get()));
    cairo_set_source_rgb(cr.get(), kSheetBack[0], kSheetBack[1], kSheetBack[2]);
    cairo_paint(cr.get());
    text(cr.get(), margin, margin + 20, 22, true, "Spanlet demo gallery", 0.95);
    text(cr.get(), margin, margin + 42, 14, false,
         "each frame on a dark background (left) and on a checkerboard, which shows transparency (right)", 0.7);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        // Released at the end of each pass, so only one frame is held in memory at a time.
        Surface frame = loadPng(e.file);
        // The steps here must match the spacing in width and height above. Entry 3 is column 1,
        // row 1: x = 24 + 800 = 824 and y = 88 + 276 = 364.
        const double x = margin + double(i % perRow) * (cellW + 3 * gap);
        const double y = headH + margin + double(i / perRow) * (cellH + 2 * gap);
        text(cr.get(), x, y + 17, 15, true, e.title, 0.95);
        text(cr.get(), x, y + 36, 12, false, e.note, 0.72);
        drawTile(cr.get(), frame.get(), x, y + labelH, tileW, tileH, false);
        drawTile(cr.get(), frame.get(), x + tileW + gap, y + labelH, tileW, tileH, true);
    }
    savePng(s.get(), out);
}

// One row of frames on dark, for the top of the README.
void makeStrip(const std::string& out, const std::vector<std::string>& frames) {
    const int tileW = 320, tileH = 180, gap = 6;
    // One gap fewer than frames: three make 960 + 12 = 972 pixels. main passes at least one frame,
    // so the width stays positive.
    const int width = int(frames.size()) * tileW + (int(frames.size()) - 1) * gap;
    Surface s = newSurface(width, tileH);
    Context cr(cairo_create(s.get()));
    cairo_set_source_rgb(cr.get(), kSheetBack[0], kSheetBack[1], kSheetBack[2]);
    cairo_paint(cr.get());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        Surface frame = loadPng(frames[i]);
        drawTile(cr.get(), frame.get(), double(i) * (tileW + gap), 0, tileW, tileH, false);
    }
    savePng(s.get(), out);
}

int usage() {
    std::fprintf(stderr,
                 "usage: spanlet-gallery layer OUT.png WIDTH HEIGHT\n"
                 "       spanlet-gallery sheet MANIFEST OUT.png   (MANIFEST: FILE<tab>TITLE<tab>NOTE a line)\n"
                 "       spanlet-gallery strip OUT.png FRAME.png...\n");
    return 2;
}

}  // namespace

// The labels' fonts leave cairo's and fontconfig's caches filled; both are emptied on the way out so
// a leak checker sees only what this program failed to release.
struct FontCachesReleased {
    ~FontCachesReleased() {
        // cairo goes first because its font caches hold fontconfig objects, which FcFini expects
        // to have been given back.
        cairo_debug_reset_static_data();
        FcFini();
    }
};

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    // Declared outside the try, so it is destroyed after the surfaces and contexts of the make
    // functions, on the usage and error returns as well.
    FontCachesReleased fontCaches;
    try {
        if (args.size() == 4 && args[0] == "layer") {
            int w = std::stoi(args[2]), h = std::stoi(args[3]);
            // At the upper limit the pixels alone take 8192 x 8192 x 4 bytes, or 256 MiB. Text
            // that is not a number makes stoi throw, which ends in the same catch.
            if (w < 1 || h < 1 || w > 8192 || h > 8192) throw std::runtime_error("layer size is 1 to 8192 pixels a side");
            makeLayer(args[1], w, h);
        } else if (args.size() == 3 && args[0] == "sheet") {
            makeSheet(args[1], args[2]);
        } else if (args.size() >= 3 && args[0] == "strip") {
            makeStrip(args[1], std::vector<std::string>(args.begin() + 2, args.end()));
        } else {
            return usage();
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "spanlet-gallery: error: %s\n", e.what());
        return 1;
    }
    return 0;
}
