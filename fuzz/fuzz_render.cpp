// Fuzz target: one render with every control, the frame's size, its downsampling and its row layout taken from the input.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "cairo_counter.h"
#include "fuzz_support.h"
#include "project/project.h"
#include "render/frame_render.h"

namespace {

using hostsim::World;

// Something in every channel of the input layer, different from frame to frame.
void paintInput(World& w, std::uint8_t seed) {
    for (int y = 0; y < w.def.height; ++y) {
        std::uint8_t* row = w.bytes.data() + std::size_t(y) * w.def.rowbytes;
        for (int x = 0; x < w.def.width; ++x) {
            std::uint8_t* p = row + 4 * std::size_t(x);
            p[0] = std::uint8_t((x + y) * 3 + seed);            // alpha
            p[1] = std::uint8_t(x * 5 ^ seed);
            p[2] = std::uint8_t(y * 7);
            p[3] = std::uint8_t(x ^ y);
        }
    }
}

// Every pixel as hostsim::makeWorld and the host's fill leave it: transparent black.
bool untouched(const World& w) {
    for (int y = 0; y < w.def.height; ++y) {
        const std::uint8_t* r = w.bytes.data() + std::size_t(y) * w.def.rowbytes;
        if (std::any_of(r, r + std::size_t(w.def.width) * 4, [](std::uint8_t b) { return b != 0; })) return false;
    }
    return true;
}

// Straight alpha: a transparent pixel of the drawing is transparent black.
bool transparentIsBlack(const World& w) {
    for (int y = 0; y < w.def.height; ++y) {
        const std::uint8_t* r = w.bytes.data() + std::size_t(y) * w.def.rowbytes;
        for (int x = 0; x < w.def.width; ++x) {
            const std::uint8_t* p = r + 4 * std::size_t(x);
            if (p[0] == 0 && (p[1] | p[2] | p[3]) != 0) return false;
        }
    }
    return true;
}

// The size class byte: 0 mod 32 allows up to 4096 a side, 1 and 2 up to 512, the rest up to 64.
int frameSide(std::uint8_t sizeClass, std::uint16_t raw) {
    const int limit = sizeClass % 32 == 0 ? 4096 : sizeClass % 32 < 3 ? 512 : 64;
    return raw % (limit + 1);
}

void setControl(fuzz::Input& in, const hostsim::Control& c, PF_ParamDef& d) {
    switch (c.type) {
        case hostsim::ControlType::Float: d.u.fs_d.value = in.slider(d.u.fs_d.valid_min, d.u.fs_d.valid_max); break;
        case hostsim::ControlType::Popup: d.u.pd.value = in.choice(); break;
        case hostsim::ControlType::Checkbox: d.u.bd.value = in.choice(); break;
        case hostsim::ControlType::Color: {
            const std::uint32_t v = in.u32();
            d.u.cd.value = PF_Pixel{A_u_char(v >> 24), A_u_char(v >> 16), A_u_char(v >> 8), A_u_char(v)};
            break;
        }
        case hostsim::ControlType::Point:
            d.u.td.x_value = in.fixedPoint();
            d.u.td.y_value = in.fixedPoint();
            break;
        default: break;
    }
}

std::string describe(const hostsim::Control& c, const PF_ParamDef& d) {
    char text[96];
    switch (c.type) {
        case hostsim::ControlType::Float: std::snprintf(text, sizeof text, "%.17g", d.u.fs_d.value); break;
        case hostsim::ControlType::Popup: std::snprintf(text, sizeof text, "%d", int(d.u.pd.value)); break;
        case hostsim::ControlType::Checkbox: std::snprintf(text, sizeof text, "%d", int(d.u.bd.value)); break;
        case hostsim::ControlType::Color:
            std::snprintf(text, sizeof text, "argb %u %u %u %u", d.u.cd.value.alpha, d.u.cd.value.red,
                          d.u.cd.value.green, d.u.cd.value.blue);
            break;
        case hostsim::ControlType::Point:
            std::snprintf(text, sizeof text, "%d, %d (16.16)", int(d.u.td.x_value), int(d.u.td.y_value));
            break;
        default: return "(no value)";
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    hostsim::Host& host = fuzz::host();

    // The frame: size class, width, height, downsampling, row padding of both worlds, the input
    // layer's pattern, a failing call.
    const std::uint8_t sizeClass = in.u8();
    const int width = frameSide(sizeClass, in.u16());
    const int height = frameSide(sizeClass, in.u16());
    const A_u_long den = 1 + in.u8() % 16;
    const A_long num = 1 + A_long(in.u8() % den);
    const std::size_t outPadding = in.u8() % 68;
    const std::size_t inPadding = in.u8() % 68;
    const std::uint8_t seed = in.u8();
    hostsim::CommandOptions options;
    options.faults = fuzz::faultFrom(in.u8());
    options.layerWidth = width;
    options.layerHeight = height;
    options.downsampleX = options.downsampleY = PF_RationalScale{num, den};

    World input, output;
    hostsim::makeWorld(input, width, height, inPadding);
    paintInput(input, seed);
    const hostsim::FrameBytes inputBefore = input.bytes;
    hostsim::ParamBlock params(host.controls(), hostsim::effectInstance(host.project()), input.def,
                               hostsim::Downsample{num, den}, width, height);
    // Then edits of controls on top of the defaults, in any order: a byte for the control, its value.
    const int controls = int(host.controls().size());
    // SPANLET_FUZZ_SHOW=1 prints what an input decodes to, for reading a finding.
    static const bool show = std::getenv("SPANLET_FUZZ_SHOW") != nullptr;
    while (!in.done()) {
        const int index = 1 + in.u8() % controls;
        const hostsim::Control& c = host.controls()[std::size_t(index) - 1];
        setControl(in, c, params.at(index));
        if (show) std::fprintf(stderr, "  %s = %s\n", c.path.c_str(), describe(c, params.at(index)).c_str());
    }
    if (show) {
        std::fprintf(stderr, "  frame %dx%d at %d/%u, row padding %zu/%zu, %s\n", width, height, int(num),
                     unsigned(den), outPadding, inPadding, options.faults.empty() ? "no fault" : "one call failing");
    }

    const std::string what = "render " + std::to_string(width) + "x" + std::to_string(height) + " at " +
                             std::to_string(num) + "/" + std::to_string(den) + ", row padding " +
                             std::to_string(outPadding);
    hostsim::makeWorld(output, width, height, outPadding);
    sweep::resetCairoCount();
    const hostsim::CommandReport report = host.run(PF_Cmd_RENDER, options, params.data(), &output.def, nullptr);
    const bool empty = width == 0 || height == 0;
    fuzz::checkCommand(report, what, empty, true);
    // A planned failure past the command's last call fails nothing.
    const bool faulted = fuzz::injected(report);
    if (!hostsim::paddingIntact(output)) fuzz::broken(what + ": wrote into the output's row padding");
    // Without an injected fault only cairo running out of memory fails a render, and then the
    // frame stays as the host's fill left it.
    if (report.result != PF_Err_NONE && !faulted && !untouched(output)) {
        fuzz::broken(what + ": a failed render left a partial frame");
    }
    if (input.bytes != inputBefore) fuzz::broken(what + ": changed the input layer");
    const bool composite = (params.at(58).u.bd.value & 0xFF) != 0;
    if (report.result == PF_Err_NONE && !composite && !transparentIsBlack(output)) {
        fuzz::broken(what + ": a transparent pixel that is not black");
    }

    // The same frame again gives the same bytes: nothing depends on memory left from before.
    if (!faulted && std::size_t(width) * std::size_t(height) <= 64 * 64) {
        World again;
        hostsim::makeWorld(again, width, height, outPadding);
        sweep::resetCairoCount();
        const hostsim::CommandReport second = host.run(PF_Cmd_RENDER, options, params.data(), &again.def, nullptr);
        fuzz::checkCommand(second, what + " (again)", empty, true);
        if (second.result != report.result || again.bytes != output.bytes) {
            fuzz::broken(what + ": the same frame rendered twice gave different results");
        }
    }
    return 0;
}
