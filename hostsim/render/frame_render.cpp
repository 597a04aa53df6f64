// The render command from the host's side: the frame's worlds, its params[], repeated timed runs.
#include "render/frame_render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>

#include "support/digit_pair.h"
#include "support/error.h"

namespace hostsim {

void makeWorld(World& w, int width, int height, std::size_t padding) {
    w.def = PF_LayerDef{};
    w.def.width = width;
    w.def.height = height;
    w.def.rowbytes = A_long(std::size_t(width) * 4 + padding);
    w.def.extent_hint = PF_Rect{0, 0, width, height};
    // The old frame goes before the new one comes, so a world made again never holds two.
    w.bytes = FrameBytes();
    w.bytes = FrameBytes(std::size_t(w.def.rowbytes) * height);
    if (padding > 0) {
        for (int y = 0; y < height; ++y) {
            std::uint8_t* row = w.bytes.data() + std::size_t(y) * w.def.rowbytes;
            std::fill(row + std::size_t(width) * 4, row + w.def.rowbytes, kPaddingByte);
        }
    }
    w.def.data = reinterpret_cast<PF_Pixel*>(w.bytes.data());
}

bool paddingIntact(const World& w) {
    if (std::size_t(w.def.rowbytes) == std::size_t(w.def.width) * 4) return true;
    for (int y = 0; y < w.def.height; ++y) {
        const std::uint8_t* row = w.bytes.data() + std::size_t(y) * w.def.rowbytes;
        for (std::size_t i = std::size_t(w.def.width) * 4; i < std::size_t(w.def.rowbytes); ++i) {
            if (row[i] != kPaddingByte) return false;
        }
    }
    return true;
}

PixelRows rowsOf(const World& w) {
    return PixelRows{const_cast<std::uint8_t*>(w.bytes.data()), std::size_t(w.def.rowbytes), w.def.width,
                     w.def.height, PixelOrder::Argb};
}

Image toImage(const World& w) {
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

std::uint64_t worldDigest(const World& w) {
    // Four independent multiply-rotate lanes (xxHash64's round), so the digest runs at about the
    // speed memory is read, while a word's place in the frame still changes what it adds.
    constexpr std::uint64_t kP1 = 0x9E3779B185EBCA87ull, kP2 = 0xC2B2AE3D27D4EB4Full, kP3 = 0x165667B19E3779F9ull;
    auto rotl = [](std::uint64_t v, int r) { return (v << r) | (v >> (64 - r)); };
    auto round = [&](std::uint64_t acc, std::uint64_t v) { return rotl(acc + v * kP2, 31) * kP1; };
    const std::uint8_t* p = w.bytes.data();
    const std::size_t n = w.bytes.size();
    std::uint64_t lanes[4] = {kP1 + kP2, kP2, 0, 0 - kP1};
    std::size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        for (int k = 0; k < 4; ++k) {
            std::uint64_t v;
            std::memcpy(&v, p + i + 8 * k, 8);
            lanes[k] = round(lanes[k], v);
        }
    }
    std::uint64_t h = rotl(lanes[0], 1) + rotl(lanes[1], 7) + rotl(lanes[2], 12) + rotl(lanes[3], 18) + n;
    for (int k = 0; k < 4; ++k) h = (h ^ round(0, lanes[k])) * kP1 + kP3;
    for (; i < n; ++i) h = rotl(h ^ (p[i] * kP3), 11) * kP1;
    h ^= h >> 33;
    h *= kP2;
    h ^= h >> 29;
    h *= kP3;
    return h ^ (h >> 32);
}

namespace {

// Every pixel byte zero: an OR over words, at the speed memory is read.
bool pixelsClear(const World& w) {
    const std::size_t row = std::size_t(w.def.width) * 4;
    for (int y = 0; y < w.def.height; ++y) {
        const std::uint8_t* p = w.bytes.data() + std::size_t(y) * w.def.rowbytes;
        std::uint64_t any = 0;
        std::size_t i = 0;
        for (; i + 8 <= row; i += 8) {
            std::uint64_t v;
            std::memcpy(&v, p + i, 8);
            any |= v;
        }
        for (; i < row; ++i) any |= p[i];
        if (any) return false;
    }
    return true;
}

// The layer image scaled into the world by nearest neighbour, RGBA to the host's ARGB.
void imageIntoWorld(const Image& image, World& w) {
    const int width = w.def.width, height = w.def.height;
    for (int y = 0; y < height; ++y) {
        const std::size_t sy = std::size_t(static_cast<long long>(y) * image.height / height);
        auto* row = reinterpret_cast<PF_Pixel*>(w.bytes.data() + std::size_t(y) * w.def.rowbytes);
        const std::uint8_t* line = image.rgba.data() + sy * image.width * 4;
        for (int x = 0; x < width; ++x) {
            const std::uint8_t* src = line + std::size_t(static_cast<long long>(x) * image.width / width) * 4;
            row[x] = PF_Pixel{src[3], src[0], src[1], src[2]};
        }
    }
}

Error outOfMemory(int width, int height, std::size_t rowbytes) {
    // The input layer's world and the output's; cairo draws straight into the output's rows.
    const double gb = 2.0 * double(rowbytes) * height / 1e9;
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", gb);
    return Error("out of memory rendering " + std::to_string(width) + "\u00d7" + std::to_string(height) +
                 ": needs about " + text + " GB");
}

void makeFrameWorld(World& w, int width, int height, std::size_t padding) {
    try {
        makeWorld(w, width, height, padding);
    } catch (const std::bad_alloc&) {
        w = World();
        throw outOfMemory(width, height, std::size_t(width) * 4 + padding);
    }
}

}  // namespace

Downsample parseDownsample(const std::string& text) {
    const Error bad("downsample \"" + text + "\" is not a ratio N/D with 1 <= N <= D <= 1000 (e.g. 1/2)");
    long long n = 0, d = 0;
    if (!parseDigitPair(text, '/', 9, &n, &d) || n < 1 || d < 1 || n > d || d > 1000) throw bad;
    return Downsample{A_long(n), A_u_long(d)};
}

Image scaleNearest(const Image& image, int width, int height) {
    Image out;
    out.width = width;
    out.height = height;
    out.rgba.resize(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        int sy = int(static_cast<long long>(y) * image.height / height);
        for (int x = 0; x < width; ++x) {
            int sx = int(static_cast<long long>(x) * image.width / width);
            const std::uint8_t* src = image.rgba.data() + (std::size_t(sy) * image.width + sx) * 4;
            std::copy(src, src + 4, out.rgba.data() + (std::size_t(y) * width + x) * 4);
        }
    }
    return out;
}

InputLayer::InputLayer(const RenderSettings& settings) {
    const int width = scaledSize(settings.layerWidth, settings.downsample);
    const int height = scaledSize(settings.layerHeight, settings.downsample);
    makeFrameWorld(world_, width, height, settings.rowPadding);
    if (!settings.inputPath.empty()) {
        readPngInto(settings.inputPath, rowsOf(world_));
    } else if (settings.input) {
        imageIntoWorld(*settings.input, world_);
    }
    // A digest, not a copy: the check then needs no second input frame, reads the input twice
    // instead of writing one frame and reading two, and runs in every build, the tools' too. An
    // input left transparent is known without reading it: afterwards its pixels must all be zero.
    layered_ = !settings.inputPath.empty() || settings.input;
    digest_ = layered_ ? worldDigest(world_) : 0;
}

bool InputLayer::unchanged() const {
    return layered_ ? worldDigest(world_) == digest_ : pixelsClear(world_) && paddingIntact(world_);
}

RenderResult renderFrame(Host& host, const EffectInstance& effect, const RenderSettings& settings) {
    if (!host.started()) throw Error("render before the module's global and parameter set-up");
    const auto begin = std::chrono::steady_clock::now();
    const int width = scaledSize(settings.layerWidth, settings.downsample);
    const int height = scaledSize(settings.layerHeight, settings.downsample);
    std::optional<InputLayer> own;
    const InputLayer& input = settings.layer ? *settings.layer : own.emplace(settings);
    // The module reads the input through params[0] and must leave it as it is (checked below).
    ParamBlock params(host.controls(), effect, input.world().def, settings.downsample, settings.layerWidth,
                      settings.layerHeight);

    CommandOptions options = settings.options;
    options.layerWidth = width;
    options.layerHeight = height;
    options.downsampleX = options.downsampleY = PF_RationalScale{settings.downsample.num, settings.downsample.den};

    RenderResult result;
    double moduleMs = 0;
    for (int run = 0; run < std::max(settings.repeat, 1); ++run) {
        makeFrameWorld(result.output, width, height, settings.rowPadding);
        result.report = host.run(PF_Cmd_RENDER, options, params.data(), &result.output.def, nullptr);
        result.runMs.push_back(result.report.entryMs);
        moduleMs += result.report.entryMs;
        if (result.report.result != PF_Err_NONE) break;
    }
    if (!paddingIntact(result.output)) result.report.problems.push_back("the module wrote into the output's row padding");
    if (!input.unchanged()) result.report.problems.push_back("the module changed the input layer");
    result.hostMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count() - moduleMs;
    return result;
}

}  // namespace hostsim
