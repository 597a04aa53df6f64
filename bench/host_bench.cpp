// The host's share of a still: each PNG setting, QOI and a raw write of the same rendered frame,
// and compositing a drawing over a layer against a memcpy of the frame, timed in turns each round.
#include "host_bench.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "files/png_io.h"
#include "project/project.h"
#include "render/frame_render.h"
#include "embed/behind_composite.h"

namespace spanlet::bench {

namespace {

using Clock = std::chrono::steady_clock;

double timeMs(const std::function<void()>& f) {
    const auto t = Clock::now();
    f();
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// A typical still: the default line on a transparent frame, as the module renders it.
hostsim::World renderedFrame(hostsim::Host& host, int width, int height) {
    hostsim::ProjectSettings ps;
    ps.width = width;
    ps.height = height;
    hostsim::Project project = hostsim::newProject(host.controls(), ps);
    hostsim::RenderSettings s;
    s.layerWidth = width;
    s.layerHeight = height;
    return hostsim::renderFrame(host, hostsim::effectInstance(project), s).output;
}

// QOI (qoiformat.org): the speed of light for a lossless format, one pass and no entropy coder. A
// plain encoder over the host's ARGB rows into a buffer, then one write.
std::size_t writeQoi(std::FILE* f, const hostsim::World& w, std::vector<std::uint8_t>& out) {
    out.clear();
    // Byte by byte: GCC 12 warns falsely about insert() of a list at the end of a cleared vector.
    auto put = [&](std::initializer_list<std::uint8_t> bytes) {
        for (std::uint8_t b : bytes) out.push_back(b);
    };
    auto be32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out.push_back(std::uint8_t(v >> s));
    };
    put({'q', 'o', 'i', 'f'});
    be32(std::uint32_t(w.def.width));
    be32(std::uint32_t(w.def.height));
    put({4, 0});
    std::uint8_t index[64][4] = {};
    std::uint8_t prev[4] = {0, 0, 0, 255};
    int run = 0;
    for (int y = 0; y < w.def.height; ++y) {
        const auto* row = reinterpret_cast<const PF_Pixel*>(w.bytes.data() + std::size_t(y) * w.def.rowbytes);
        for (int x = 0; x < w.def.width; ++x) {
            const std::uint8_t px[4] = {row[x].red, row[x].green, row[x].blue, row[x].alpha};
            if (std::memcmp(px, prev, 4) == 0) {
                if (++run == 62) out.push_back(std::uint8_t(0xC0 | (run - 1))), run = 0;
                continue;
            }
            if (run) out.push_back(std::uint8_t(0xC0 | (run - 1))), run = 0;
            const int h = (px[0] * 3 + px[1] * 5 + px[2] * 7 + px[3] * 11) % 64;
            if (std::memcmp(index[h], px, 4) == 0) {
                out.push_back(std::uint8_t(h));
            } else if (px[3] == prev[3]) {
                const int dr = px[0] - prev[0], dg = px[1] - prev[1], db = px[2] - prev[2];
                const int drg = dr - dg, dbg = db - dg;
                if (dr >= -2 && dr <= 1 && dg >= -2 && dg <= 1 && db >= -2 && db <= 1) {
                    out.push_back(std::uint8_t(0x40 | (dr + 2) << 4 | (dg + 2) << 2 | (db + 2)));
                } else if (dg >= -32 && dg <= 31 && drg >= -8 && drg <= 7 && dbg >= -8 && dbg <= 7) {
                    out.push_back(std::uint8_t(0x80 | (dg + 32)));
                    out.push_back(std::uint8_t((drg + 8) << 4 | (dbg + 8)));
                } else {
                    put({0xFE, px[0], px[1], px[2]});
                }
            } else {
                put({0xFF, px[0], px[1], px[2], px[3]});
            }
            std::memcpy(index[h], px, 4);
            std::memcpy(prev, px, 4);
        }
    }
    if (run) out.push_back(std::uint8_t(0xC0 | (run - 1)));
    put({0, 0, 0, 0, 0, 0, 0, 1});
    std::fwrite(out.data(), 1, out.size(), f);
    return out.size();
}

struct Encoder {
    std::string name;
    std::function<void(std::FILE*)> encode;
};

void encoders(benchmark::State& state, hostsim::Host& host, int width, int height) {
    const hostsim::World frame = renderedFrame(host, width, height);
    const hostsim::PixelRows rows = hostsim::rowsOf(frame);
    std::vector<std::uint8_t> qoi;
    const std::vector<Encoder> all = {
        {"libpng_defaults", [&](std::FILE* f) { hostsim::encodePng(f, rows, hostsim::PngCompression::Default, "bench"); }},
        {"fast", [&](std::FILE* f) { hostsim::encodePng(f, rows, hostsim::PngCompression::Fast, "bench"); }},
        {"small", [&](std::FILE* f) { hostsim::encodePng(f, rows, hostsim::PngCompression::Small, "bench"); }},
        {"qoi", [&](std::FILE* f) { writeQoi(f, frame, qoi); }},
        {"raw", [&](std::FILE* f) { std::fwrite(frame.bytes.data(), 1, frame.bytes.size(), f); }},
    };
    // A file of its own in the page cache: what a write costs short of the disk.
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::tmpfile(), std::fclose);
    if (!file) {
        state.SkipWithError("no temporary file");
        return;
    }
    std::vector<std::vector<double>> ms(all.size()), perDefault(all.size());
    std::vector<long> bytes(all.size());
    std::size_t turn = 0;
    for (auto _ : state) {
        std::vector<double> round(all.size());
        // Each round starts with another encoder, so none always finds the caches warm.
        for (std::size_t k = 0; k < all.size(); ++k) {
            const std::size_t e = (k + turn) % all.size();
            std::rewind(file.get());
            round[e] = timeMs([&] {
                all[e].encode(file.get());
                std::fflush(file.get());
            });
            bytes[e] = std::ftell(file.get());
        }
        ++turn;
        state.SetIterationTime(round[1] / 1000.0);
        for (std::size_t e = 0; e < all.size(); ++e) {
            ms[e].push_back(round[e]);
            perDefault[e].push_back(round[e] / round[0]);
        }
    }
    for (std::size_t e = 0; e < all.size(); ++e) {
        state.counters[all[e].name + "_ms"] = median(ms[e]);
        state.counters[all[e].name + "_per_libpng_defaults"] = median(perDefault[e]);
        state.counters[all[e].name + "_kib"] = double(bytes[e]) / 1024.0;
    }
    state.counters["width"] = width;
    state.counters["height"] = height;
}

// The module's default line over an opaque layer with something in every channel: the drawing's
// pixels are nearly all transparent or opaque, as in most frames.
void compositing(benchmark::State& state, hostsim::Host& host, int width, int height) {
    const hostsim::World drawing = renderedFrame(host, width, height);
    hostsim::World layer, out;
    hostsim::makeWorld(layer, width, height, 0);
    hostsim::makeWorld(out, width, height, 0);
    for (std::size_t i = 0; i < layer.bytes.size(); ++i) layer.bytes.data()[i] = i % 4 == 0 ? 255 : std::uint8_t(i * 7);
    std::vector<double> composite, copy, ratio;
    for (auto _ : state) {
        std::memcpy(out.bytes.data(), drawing.bytes.data(), drawing.bytes.size());
        const double c = timeMs([&] {
            hostsim::compositeBehind(layer.def, PF_Rect{0, 0, width, height}, 255, 0, 0, out.def);
        });
        benchmark::DoNotOptimize(out.bytes.data());
        const double m = timeMs([&] { std::memcpy(out.bytes.data(), layer.bytes.data(), layer.bytes.size()); });
        benchmark::DoNotOptimize(out.bytes.data());
        state.SetIterationTime(c / 1000.0);
        composite.push_back(c);
        copy.push_back(m);
        ratio.push_back(c / m);
    }
    state.counters["composite_ms"] = median(composite);
    state.counters["memcpy_ms"] = median(copy);
    state.counters["composite_per_memcpy"] = median(ratio);
    state.counters["width"] = width;
    state.counters["height"] = height;
}

}  // namespace

void registerHostBenchmarks(hostsim::Host& host) {
    for (auto [w, h] : {std::pair{1920, 1080}, std::pair{3840, 2160}}) {
        const std::string size = std::to_string(w) + "x" + std::to_string(h);
        benchmark::RegisterBenchmark(("host/encode/" + size).c_str(),
                                     [&host, w = w, h = h](benchmark::State& s) { encoders(s, host, w, h); })
            ->Iterations(9)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("host/composite/" + size).c_str(),
                                     [&host, w = w, h = h](benchmark::State& s) { compositing(s, host, w, h); })
            ->Iterations(31)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
}

}  // namespace spanlet::bench
