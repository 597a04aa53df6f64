// Rendering one frame as the host does: worlds, downsampling, parameter values handed over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "embed/frame_params.h"
#include "support/fresh_pages.h"
#include "host/host.h"
#include "files/png_io.h"
#include "project/project.h"

namespace hostsim {

// A frame's pixels as the host hands them over: rows of width * 4 bytes plus padding.
struct World {
    FrameBytes bytes;
    PF_LayerDef def{};
};

// Written into row padding before each render; any other byte there afterwards is the module's.
constexpr std::uint8_t kPaddingByte = 0xA5;

// Transparent black pixels, padding bytes after each row. The pixels are zero as the memory
// comes from the system, not cleared again. Throws std::bad_alloc.
void makeWorld(World& w, int width, int height, std::size_t padding);
bool paddingIntact(const World& w);
// The world's pixel rows, for encoding and decoding PNG in place.
PixelRows rowsOf(const World& w);
// Straight-alpha RGBA copy of a world's pixels (for comparing; PNGs are written from the rows).
Image toImage(const World& w);
// A 64-bit digest of every byte of the world, padding included: the same bytes give the same
// value, and any change to them changes it but for a chance of one in 2^64.
std::uint64_t worldDigest(const World& w);

// "N/D" with 1 <= N <= D <= 1000 (a host only ever reduces). Throws Error naming the text.
Downsample parseDownsample(const std::string& text);
class InputLayer;

struct RenderSettings {
    int layerWidth = 1920;
    int layerHeight = 1080;
    Downsample downsample;
    const Image* input = nullptr;  // scaled to the frame by nearest neighbour; none: transparent black
    std::string inputPath;         // or a PNG, decoded a row at a time straight into the input world
    const InputLayer* layer = nullptr;  // or one made already from these settings (a range's frames share it)
    std::size_t rowPadding = 0;    // extra bytes after each row of the output and input worlds
    int repeat = 1;                // renders of the same frame, each into a fresh output
    CommandOptions options;        // its layer size and downsampling are set from the above
};

struct RenderResult {
    CommandReport report;        // of the last render; padding the module wrote into is a problem
    World output;                // the output frame as the module left it (toImage for RGBA)
    std::vector<double> runMs;   // the module's render command alone, one entry per render
    double hostMs = 0;           // the host's own work around the commands: worlds, input, checks
};

// The input layer's world as the settings ask for it (frame-sized, decoded or converted, or
// transparent), made once for any number of renders: a range's frames do not decode or clear it
// again. Whether a render left it unchanged is told by its digest (a transparent one by its
// zeroes). Throws Error as renderFrame does.
class InputLayer {
public:
    explicit InputLayer(const RenderSettings& settings);
    const World& world() const { return world_; }
    bool unchanged() const;

private:
    World world_;
    bool layered_ = false;
    std::uint64_t digest_ = 0;
};

// The frame's size is ceil(layer * N / D). The input layer world and the output world have the
// frame's size; in_data width, height and extent_hint describe the frame. A render holds these two
// worlds and nothing frame-sized besides: the input is decoded into its world, its being left
// unchanged is checked by digest, and the output is handed back as it is. Reusable for any number
// of frames with one started host. Throws Error, also for memory the frame cannot have ("out of
// memory rendering WxH: needs about N GB").
RenderResult renderFrame(Host& host, const EffectInstance& effect, const RenderSettings& settings);

// Frame pixel (x, y) takes image pixel (x * imageWidth / frameWidth, y * imageHeight / frameHeight).
Image scaleNearest(const Image& image, int width, int height);

}  // namespace hostsim
