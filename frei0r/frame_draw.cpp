// The render command on the host's own buffers: no frame is copied unless the host hands one
// buffer as both input and output.
#include "frei0r/frame_draw.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstring>

#include "embed/frame_in_data.h"
#include "embed/frame_params.h"
#include "project/evaluated_effect.h"
#include "support/error.h"

namespace frei0r {

namespace {

using hostsim::Error;

std::size_t pixelCount(const Instance& instance) { return std::size_t(instance.width) * std::size_t(instance.height); }

PF_LayerDef worldOver(const std::uint32_t* pixels, int width, int height) {
    PF_LayerDef world{};
    world.data = reinterpret_cast<PF_Pixel*>(const_cast<std::uint32_t*>(pixels));
    world.rowbytes = pixels ? width * 4 : 0;
    world.width = pixels ? width : 0;
    world.height = pixels ? height : 0;
    world.extent_hint = PF_Rect{0, 0, world.width, world.height};
    return world;
}

// The input as it was, where drawing into out would overwrite it.
const std::uint32_t* inputToRead(Instance& instance, const std::uint32_t* in, const std::uint32_t* out) {
    const std::size_t n = pixelCount(instance);
    if (!in || in + n <= out || out + n <= in) return in;
    instance.inputCopy.assign(in, in + n);
    return instance.inputCopy.data();
}

// Four pixels side by side, and the same 16 bytes as two words for the test for zero; GCC's and
// Clang's vector extension maps them to SSE2 or NEON.
using Lanes = std::uint32_t __attribute__((vector_size(16)));
using Pairs = std::uint64_t __attribute__((vector_size(16)));

// In memory A, R, G, B is, on a little-endian machine, the word b << 24 | g << 16 | r << 8 | a:
// R, G, B, A is that word rotated right by eight.
template <class Word>
Word reordered(Word w) {
    if constexpr (std::endian::native == std::endian::little) {
        return (w >> 8) | (w << 24);
    } else {
        return (w << 8) | (w >> 24);
    }
}

}  // namespace

void argbToRgba(std::uint32_t* pixels, std::size_t count) {
    // A cache line at a time. Most of a frame is transparent black, the same in either order: such
    // a line is only read, so the pass writes back no more than the drawing covers.
    std::size_t i = 0;
    for (; i + 16 <= count; i += 16) {
        Lanes v[4];
        std::memcpy(v, pixels + i, sizeof v);
        const Pairs any = reinterpret_cast<Pairs>((v[0] | v[1]) | (v[2] | v[3]));
        if ((any[0] | any[1]) == 0) continue;
        for (Lanes& lanes : v) lanes = reordered(lanes);
        std::memcpy(pixels + i, v, sizeof v);
    }
    for (; i < count; ++i) pixels[i] = reordered(pixels[i]);
}

void drawFrame(Instance& instance, const hostsim::Project& project, int frame, const std::uint32_t* in,
               std::uint32_t* out) {
    const int width = instance.width, height = instance.height;
    if (width <= 0 || height <= 0) return;
    if (width > INT_MAX / 4) throw Error("a frame " + std::to_string(width) + " pixels wide is too wide to draw");
    const std::uint32_t* layer = inputToRead(instance, in, out);
    const std::vector<hostsim::Control>& controls = instance.plugin.module.controls();
    const hostsim::EffectInstance effect = hostsim::evaluatedEffect(project, controls, nullptr, frame);
    const PF_LayerDef input = worldOver(layer, width, height);
    PF_LayerDef output = worldOver(out, width, height);
    // Frame pixels are layer pixels, as render --size draws a project into a frame of another size.
    hostsim::ParamBlock params(controls, effect, input, hostsim::Downsample{}, width, height);
    hostsim::FrameShape shape;
    shape.width = width;
    shape.height = height;
    shape.time = hostsim::inDataTime(project.comp.timeline, frame);
    const PF_Err err = instance.plugin.module.run(PF_Cmd_RENDER, shape, params.data(), &output, hostsim::PixelOrder::Rgba);
    if (err != PF_Err_NONE) {
        throw Error("the module could not draw a " + std::to_string(width) + "x" + std::to_string(height) +
                    " frame (error " + std::to_string(err) + ")");
    }
    argbToRgba(out, pixelCount(instance));
}

void passThrough(const Instance& instance, const std::uint32_t* in, std::uint32_t* out) {
    const std::size_t n = pixelCount(instance);
    const std::uint32_t* was = !instance.inputCopy.empty() && instance.inputCopy.size() == n ? instance.inputCopy.data() : in;
    if (!was) {
        std::fill(out, out + n, 0u);
    } else if (was != out) {
        std::memmove(out, was, n * sizeof *out);
    }
}

}  // namespace frei0r
