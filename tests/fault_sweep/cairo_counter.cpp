// The counting stand-ins for cairo's create, reference and destroy functions, forwarding to libcairo.
#include "cairo_counter.h"

#include <cairo.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <map>

namespace sweep {
namespace {

// Exports cairo's own function names from this process, so that each wrapped call is noted and
// then handed to the real function in libcairo. The create and reference wrappers go through made
// and the destroy wrappers through destroyed; both work on one Tracker, which holds the references
// per address and the totals per kind. The two stroke wrappers leave the totals alone and set a
// marker for the length of the call. A measurement starts with resetCairoCount, and cairoLive
// reads the totals afterwards.
enum class Kind { Context, Surface, Pattern };

// made and destroyed change refs and live together, so contexts, surfaces and patterns always add
// up to the sum of the counts in refs.
struct Tracker {
    // References the module holds on each object; one entry per object address.
    std::map<const void*, long> refs;
    CairoLive live;
};

// volatile keeps the compiler from dropping or merging the writes around a stroke, whose value
// matters to a reader outside the normal flow of the program.
volatile int gOwnMarker = 0;
volatile int* gStrokeMarker = &gOwnMarker;

// Marks the time spent inside one of cairo's stroking functions.
struct InStroke {
    // If the process dies inside the real function, the destructor never runs and the 1 stays
    // behind.
    InStroke() { *gStrokeMarker = 1; }
    ~InStroke() { *gStrokeMarker = 0; }
};

Tracker& tracker() {
    // Built on first use, so a cairo call made during another file's static initialisation already
    // finds it.
    static Tracker t;
    return t;
}

long& counterFor(Kind kind) {
    CairoLive& l = tracker().live;
    return kind == Kind::Context ? l.contexts : kind == Kind::Surface ? l.surfaces : l.patterns;
}

// A reference counts like a creation, because each one owes a destroy of its own. One cairo_create
// and one cairo_reference leave refs at 2, contexts at 2 and created at 2; created never goes down
// again.
void made(Kind kind, const void* object) {
    Tracker& t = tracker();
    ++t.refs[object];
    ++counterFor(kind);
    ++t.live.created;
}

void destroyed(Kind kind, const void* object) {
    Tracker& t = tracker();
    auto it = t.refs.find(object);
    if (it == t.refs.end() || it->second == 0) {
        // cairo ignores a destroy of NULL; so does the count.
        if (object) ++t.live.unknownDestroys;
        // The totals per kind stay as they are, so a stray destroy cannot cancel out an object
        // that was left behind.
        return;
    }
    // Once the last reference is gone the address is forgotten: a further destroy counts as
    // unknown, until cairo hands the same address out for a new object.
    if (--it->second == 0) t.refs.erase(it);
    --counterFor(kind);
}

void notedOutOfMemory() { ++tracker().live.endedOutOfMemory; }

// The real function from libcairo itself, whatever order the process loaded things in.
void* real(const char* name) {
    static void* lib = dlopen("libcairo.so.2", RTLD_NOW | RTLD_GLOBAL);
    // The lookup goes through libcairo's own handle. A search of the whole process could find the
    // wrapper of the same name in the executable, which would then call itself without end.
    void* fn = lib ? dlsym(lib, name) : nullptr;
    if (!fn) {
        std::fprintf(stderr, "cairo counter: cannot find %s in libcairo.so.2\n", name);
        std::abort();
    }
    return fn;
}

template <class Fn>
Fn realFn(const char* name) {
    return reinterpret_cast<Fn>(real(name));
}

}  // namespace

CairoLive cairoLive() { return tracker().live; }

// Null goes back to the marker in this process. The old value is not carried over, and the memory
// given must stay valid for as long as strokes may run.
void placeStrokeMarker(volatile int* where) { gStrokeMarker = where ? where : &gOwnMarker; }
bool insideCairoStroke() { return *gStrokeMarker != 0; }

void resetCairoCount() {
    // Both parts go together. An object made before the reset and destroyed after it counts as an
    // unknown destroy, so nothing should be held across a reset.
    tracker().refs.clear();
    tracker().live = CairoLive{};
}

bool cairoBalanced(const CairoLive& l) {
    // created and endedOutOfMemory are left out, since neither says that something was left
    // behind.
    return l.contexts == 0 && l.surfaces == 0 && l.patterns == 0 && l.unknownDestroys == 0;
}

std::string describeCairo(const CairoLive& l) {
    std::string text;
    // Zero counts are skipped: 2 contexts and 1 pattern give "2 cairo context(s) not destroyed; 1
    // cairo pattern(s) not destroyed".
    auto add = [&](long n, const char* what) {
        if (n == 0) return;
        if (!text.empty()) text += "; ";
        text += std::to_string(n) + " " + what;
    };
    add(l.contexts, "cairo context(s) not destroyed");
    add(l.surfaces, "cairo surface(s) not destroyed");
    add(l.patterns, "cairo pattern(s) not destroyed");
    add(l.unknownDestroys, "destroy(s) of a cairo object never made or already gone");
    return text;
}

}  // namespace sweep

// Exported under cairo's own names (see the executable's link options). The stroking functions
// are only marked, not counted.
extern "C" {

cairo_t* cairo_create(cairo_surface_t* target) {
    // Looked up on the first call only, as in the other wrappers.
    static auto fn = sweep::realFn<cairo_t* (*)(cairo_surface_t*)>("cairo_create");
    cairo_t* cr = fn(target);
    sweep::made(sweep::Kind::Context, cr);
    return cr;
}

cairo_t* cairo_reference(cairo_t* cr) {
    static auto fn = sweep::realFn<cairo_t* (*)(cairo_t*)>("cairo_reference");
    if (cr) sweep::made(sweep::Kind::Context, cr);
    return fn(cr);
}

void cairo_destroy(cairo_t* cr) {
    static auto fn = sweep::realFn<void (*)(cairo_t*)>("cairo_destroy");
    static auto status = sweep::realFn<cairo_status_t (*)(cairo_t*)>("cairo_status");
    // The status has to be read before fn runs, because the real destroy may free the context.
    if (cr && status(cr) == CAIRO_STATUS_NO_MEMORY) sweep::notedOutOfMemory();
    sweep::destroyed(sweep::Kind::Context, cr);
    fn(cr);
}

cairo_surface_t* cairo_image_surface_create(cairo_format_t format, int width, int height) {
    static auto fn = sweep::realFn<cairo_surface_t* (*)(cairo_format_t, int, int)>("cairo_image_surface_create");
    cairo_surface_t* surface = fn(format, width, height);
    sweep::made(sweep::Kind::Surface, surface);
    return surface;
}

cairo_surface_t* cairo_image_surface_create_for_data(unsigned char* data, cairo_format_t format, int width,
                                                     int height, int stride) {
    static auto fn = sweep::realFn<cairo_surface_t* (*)(unsigned char*, cairo_format_t, int, int, int)>(
        "cairo_image_surface_create_for_data");
    cairo_surface_t* surface = fn(data, format, width, height, stride);
    sweep::made(sweep::Kind::Surface, surface);
    return surface;
}

cairo_surface_t* cairo_surface_reference(cairo_surface_t* surface) {
    static auto fn = sweep::realFn<cairo_surface_t* (*)(cairo_surface_t*)>("cairo_surface_reference");
    if (surface) sweep::made(sweep::Kind::Surface, surface);
    return fn(surface);
}

void cairo_surface_destroy(cairo_surface_t* surface) {
    static auto fn = sweep::realFn<void (*)(cairo_surface_t*)>("cairo_surface_destroy");
    static auto status = sweep::realFn<cairo_status_t (*)(cairo_surface_t*)>("cairo_surface_status");
    if (surface && status(surface) == CAIRO_STATUS_NO_MEMORY) sweep::notedOutOfMemory();
    sweep::destroyed(sweep::Kind::Surface, surface);
    fn(surface);
}

cairo_pattern_t* cairo_pattern_create_linear(double x0, double y0, double x1, double y1) {
    static auto fn = sweep::realFn<cairo_pattern_t* (*)(double, double, double, double)>(
        "cairo_pattern_create_linear");
    cairo_pattern_t* pattern = fn(x0, y0, x1, y1);
    sweep::made(sweep::Kind::Pattern, pattern);
    return pattern;
}

cairo_pattern_t* cairo_pattern_create_radial(double cx0, double cy0, double r0, double cx1, double cy1,
                                             double r1) {
    static auto fn = sweep::realFn<cairo_pattern_t* (*)(double, double, double, double, double, double)>(
        "cairo_pattern_create_radial");
    cairo_pattern_t* pattern = fn(cx0, cy0, r0, cx1, cy1, r1);
    sweep::made(sweep::Kind::Pattern, pattern);
    return pattern;
}

cairo_pattern_t* cairo_pattern_create_rgba(double r, double g, double b, double a) {
    static auto fn = sweep::realFn<cairo_pattern_t* (*)(double, double, double, double)>("cairo_pattern_create_rgba");
    cairo_pattern_t* pattern = fn(r, g, b, a);
    sweep::made(sweep::Kind::Pattern, pattern);
    return pattern;
}

cairo_pattern_t* cairo_pattern_reference(cairo_pattern_t* pattern) {
    static auto fn = sweep::realFn<cairo_pattern_t* (*)(cairo_pattern_t*)>("cairo_pattern_reference");
    if (pattern) sweep::made(sweep::Kind::Pattern, pattern);
    return fn(pattern);
}

void cairo_pattern_destroy(cairo_pattern_t* pattern) {
    static auto fn = sweep::realFn<void (*)(cairo_pattern_t*)>("cairo_pattern_destroy");
    sweep::destroyed(sweep::Kind::Pattern, pattern);
    fn(pattern);
}

void cairo_stroke(cairo_t* cr) {
    static auto fn = sweep::realFn<void (*)(cairo_t*)>("cairo_stroke");
    sweep::InStroke inside;
    fn(cr);
}

void cairo_stroke_preserve(cairo_t* cr) {
    static auto fn = sweep::realFn<void (*)(cairo_t*)>("cairo_stroke_preserve");
    sweep::InStroke inside;
    fn(cr);
}

}  // extern "C"
