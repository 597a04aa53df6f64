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

}  // namespace

void argbToRgba(std::uint32_t* pixels, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        // In memory A, R, G, B is, on a little-endian machine, the word b << 24 | g << 16 | r << 8 | a.
        if constexpr (std::endian::native == std::endian::little) {
            pixels[i] = std::rotr(pixels[i], 8);
        } else {
            pixels[i] = std::rotl(pixels[i], 8);
        }
    }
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
