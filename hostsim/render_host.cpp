// The render command from the host's side: the frame's worlds, its params[], repeated timed runs.
#include "render_host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "error.h"

namespace hostsim {

// Renders one frame through an effect module and reports how the module behaved. renderFrame
// scales the layer size, builds padded pixel buffers for input and output, fills the input from an
// optional image and binds the effect's values into a ParamBlock whose first entry is the input
// layer. It then runs the render command one or more times, each time on a fresh output but with
// the same input and parameters. Last, it looks for stray writes in the output's row padding and
// the input's bytes, and copies the output's pixels into an Image.
void makeWorld(World& w, int width, int height, std::size_t padding) {
    w.def = PF_LayerDef{};
    w.def.width = width;
    w.def.height = height;
    w.def.rowbytes = A_long(std::size_t(width) * 4 + padding);
    w.def.extent_hint = PF_Rect{0, 0, width, height};
    w.bytes.assign(std::size_t(w.def.rowbytes) * height, 0);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = w.bytes.data() + std::size_t(y) * w.def.rowbytes;
        std::fill(row + std::size_t(width) * 4, row + w.def.rowbytes, kPaddingByte);
    }
    // Set after the assign above, which may move the buffer. It points into this World's own
    // bytes, so a copied World would still refer to the original's pixels.
    w.def.data = reinterpret_cast<PF_Pixel*>(w.bytes.data());
}

// Looks only past width * 4 in each row; without padding there is nothing to compare and the
// result is true.
bool paddingIntact(const World& w) {
    for (int y = 0; y < w.def.height; ++y) {
        const std::uint8_t* row = w.bytes.data() + std::size_t(y) * w.def.rowbytes;
        for (std::size_t i = std::size_t(w.def.width) * 4; i < std::size_t(w.def.rowbytes); ++i) {
            if (row[i] != kPaddingByte) return false;
        }
    }
    return true;
}

namespace {

// Image rows are packed RGBA, while world rows lie rowbytes apart with alpha first, so each pixel
// is reordered. The image must fit the world, because nothing is clipped here.
void imageIntoWorld(const Image& image, World& w) {
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<PF_Pixel*>(w.bytes.data() + std::size_t(y) * w.def.rowbytes);
        const std::uint8_t* src = image.rgba.data() + std::size_t(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x) row[x] = PF_Pixel{src[4 * x + 3], src[4 * x], src[4 * x + 1], src[4 * x + 2]};
    }
}

Image worldToImage(const World& w) {
    Image image;
    image.width = w.def.width;
    image.height = w.def.height;
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    for (int y = 0; y < image.height; ++y) {
        auto* row = reinterpret_cast<const PF_Pixel*>(w.bytes.data() + std::size_t(y) * w.def.rowbytes);
        std::uint8_t* dst = image.rgba.data() + std::size_t(y) * image.width * 4;
        for (int x = 0; x < image.width; ++x) {
            dst[4 * x] = row[x].red;
            dst[4 * x + 1] = row[x].green;
            dst[4 * x + 2] = row[x].blue;
            dst[4 * x + 3] = row[x].alpha;
        }
    }
    return image;
}

}  // namespace

Downsample parseDownsample(const std::string& text) {
    const Error bad("downsample \"" + text + "\" is not a ratio N/D with 1 <= N <= D <= 1000 (e.g. 1/2)");
    auto slash = text.find('/');
    // Digits only: stoll alone would take signs and leading blanks.
    if (slash == std::string::npos || text.find_first_not_of("0123456789/") != std::string::npos ||
        text.find('/', slash + 1) != std::string::npos || slash == 0 || slash + 1 == text.size() || text.size() > 9) {
        throw bad;
    }
    // The nine-character limit above admits 1000/1000 and keeps stoll far from overflow.
    long long n = std::stoll(text.substr(0, slash)), d = std::stoll(text.substr(slash + 1));
    if (n < 1 || d < 1 || n > d || d > 1000) throw bad;
    return Downsample{A_long(n), A_u_long(d)};
}

// Rounds up, so a positive size never becomes 0: 101 at 1/2 gives (101 + 1) / 2 = 51.
int scaledSize(int size, Downsample ds) {
    long long scaled = (static_cast<long long>(size) * ds.num + ds.den - 1) / ds.den;
    return static_cast<int>(scaled);
}

// Scales a full-size coordinate to the downsampled frame: 100.5 at 1/2 is 50.25 pixels, stored as
// 50.25 * 65536 = 3293184.
PF_Fixed pointToFixed(double pixels, Downsample ds) {
    double fixed = std::round(pixels * 65536.0 * ds.num / ds.den);
    // The negated test also rejects NaN, which fails both comparisons; the cast below is defined
    // only for values in range.
    if (!(fixed >= INT32_MIN && fixed <= INT32_MAX)) {
        throw Error("point coordinate " + formatNumber(pixels) + " does not fit 16.16 fixed point");
    }
    return static_cast<PF_Fixed>(fixed);
}

ParamBlock::ParamBlock(const std::vector<Control>& controls, const EffectInstance& effect, const PF_LayerDef& input,
                       Downsample ds, int layerWidth, int layerHeight) {
    defs_.resize(controls.size() + 1);
    defs_[0].param_type = PF_Param_LAYER;
    // Copies the layer's description, not its pixels: the data pointer still refers to the input
    // World, which must outlive this block.
    defs_[0].u.ld = input;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        PF_ParamDef& d = defs_[i + 1];
        // The definition as the control is now (ranges the module set), with no change flag:
        // at set-up uu held the disk id, but a command's handler reads and writes change_flags.
        d = currentControl(c, effect).def;
        d.uu.change_flags = PF_ChangeFlag_NONE;
        auto it = effect.values.find(c.id);
        ControlValue v = it != effect.values.end() ? it->second : defaultValue(c, layerWidth, layerHeight);
        switch (c.type) {
            case ControlType::Float: d.u.fs_d.value = v.number; break;
            case ControlType::Popup: d.u.pd.value = v.integer; break;
            case ControlType::Checkbox: d.u.bd.value = v.integer; break;
            case ControlType::Color: d.u.cd.value = v.color; break;
            case ControlType::Point:
                d.u.td.x_value = pointToFixed(v.point.x, ds);
                d.u.td.y_value = pointToFixed(v.point.y, ds);
                break;
            default: break;
        }
    }
    // Pointers are taken once defs_ has its final size; growing it afterwards would leave them
    // dangling.
    for (PF_ParamDef& d : defs_) pointers_.push_back(&d);
}

Image scaleNearest(const Image& image, int width, int height) {
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        // Rounding down keeps the source index in range: from 4 rows to 2, y = 1 reads row 1 * 4 /
        // 2 = 2.
        int sy = int(static_cast<long long>(y) * image.height / height);
        for (int x = 0; x < width; ++x) {
            int sx = int(static_cast<long long>(x) * image.width / width);
            const std::uint8_t* src = image.rgba.data() + (std::size_t(sy) * image.width + sx) * 4;
            std::copy(src, src + 4, out.rgba.data() + (std::size_t(y) * width + x) * 4);
        }
    }
    return out;
}

RenderResult renderFrame(Host& host, const EffectInstance& effect, const RenderSettings& settings) {
    if (!host.started()) throw Error("render before the module's global and parameter set-up");
    const int width = scaledSize(settings.layerWidth, settings.downsample);
    const int height = scaledSize(settings.layerHeight, settings.downsample);
    World input, output;
    makeWorld(input, width, height, settings.rowPadding);
    if (settings.input) imageIntoWorld(scaleNearest(*settings.input, width, height), input);
    // The snapshot includes the row padding, so a write there counts as a change to the input too.
    const std::vector<std::uint8_t> inputBefore = input.bytes;
    ParamBlock params(host.controls(), effect, input.def, settings.downsample, settings.layerWidth,
                      settings.layerHeight);

    CommandOptions options = settings.options;
    // The command is told the scaled size, while the ParamBlock above got the full size together
    // with the ratio.
    options.layerWidth = width;
    options.layerHeight = height;
    options.downsampleX = options.downsampleY = PF_RationalScale{settings.downsample.num, settings.downsample.den};

    RenderResult result;
    for (int run = 0; run < std::max(settings.repeat, 1); ++run) {
        // Rebuilt for each run, so no pixels from an earlier run remain. The padding check below
        // therefore speaks for the last run, and the input comparison for all of them.
        makeWorld(output, width, height, settings.rowPadding);
        result.report = host.run(PF_Cmd_RENDER, options, params.data(), &output.def, nullptr);
        result.runMs.push_back(result.report.entryMs);
        // The failed run's time and report are kept, and the output is still converted below.
        if (result.report.result != PF_Err_NONE) break;
    }
    if (!paddingIntact(output)) result.report.problems.push_back("the module wrote into the output's row padding");
    if (input.bytes != inputBefore) result.report.problems.push_back("the module changed the input layer");
    result.output = worldToImage(output);
    return result;
}

}  // namespace hostsim
