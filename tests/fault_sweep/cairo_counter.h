// Counts the cairo objects the module makes and destroys, by standing in front of cairo in this process.
#pragma once

#include <string>

namespace sweep {

// Objects created (or referenced) and not yet destroyed, by kind, since the last reset.
struct CairoLive {
    long contexts = 0;
    long surfaces = 0;
    long patterns = 0;
    // Destroys of an object the counter never saw made: a double destroy, or a stray pointer.
    long unknownDestroys = 0;
    long created = 0;  // every creation seen, for telling that the counter is in the path at all
    // Contexts and surfaces whose last destroy found them out of memory: what cairo told the
    // module about running out of memory.
    long endedOutOfMemory = 0;
};

// The counting functions are exported from the test executable, so the module's cairo calls bind
// to them before libcairo; each forwards to the real function. Nothing is faked.
CairoLive cairoLive();
void resetCairoCount();
bool cairoBalanced(const CairoLive& live);
// "2 context(s) not destroyed; ..." or empty.
std::string describeCairo(const CairoLive& live);

// The stroke marker is set while the module's cairo_stroke or cairo_stroke_preserve call is
// inside cairo, so a crash with it set happened in cairo's own code. It can be moved into memory
// shared with a parent process, which then still reads it after the process died.
void placeStrokeMarker(volatile int* where);
bool insideCairoStroke();

}  // namespace sweep
