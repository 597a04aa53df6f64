// Benchmark entry: each row renders through the substitute host, interleaved with its baselines.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "host.h"
#include "path_build_bench.h"
#include "workloads.h"

namespace spanlet::bench {

namespace {

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string slug(const std::string& name) {
    std::string s;
    for (char c : name) {
        if (c == ',') continue;
        s += c == ' ' ? '_' : c;
    }
    return s;
}

// One iteration is one round: the render, then the stroke baseline, then the walk and the copy.
// Taking all four in every round, on the same buffers, makes each ratio a comparison of neighbours
// in time, which the load of a shared machine cannot skew the way separate runs can.
void runRow(benchmark::State& state, hostsim::Host& host, const Row& row) {
    std::unique_ptr<FrameFixture> frame;
    try {
        frame = std::make_unique<FrameFixture>(host, row);
    } catch (const std::exception& e) {
        state.SkipWithError(e.what());
        return;
    }
    if (!frame->pictureMismatch().empty()) {
        const std::string why = "the stroke baseline paints another picture: " + frame->pictureMismatch();
        state.SkipWithError(why.c_str());
        return;
    }

    std::vector<double> render, stroke, memory, walk, renderRatio, strokeRatio, walkRatio;
    std::size_t round = 0;
    for (auto _ : state) {
        double r = 0;
        try {
            r = frame->render();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        const double s = frame->strokeBaseline();
        // The copy and the walk work on the same two buffers; the first of them finds them cold,
        // so they take turns.
        double m, w;
        if (round++ % 2 == 0) {
            m = frame->memoryBaseline();
            w = frame->walk();
        } else {
            w = frame->walk();
            m = frame->memoryBaseline();
        }
        state.SetIterationTime(r / 1000.0);
        render.push_back(r);
        stroke.push_back(s);
        memory.push_back(m);
        walk.push_back(w);
        renderRatio.push_back(r / (s + m));
        strokeRatio.push_back(r / s);
        walkRatio.push_back(w / m);
    }
    state.SetLabel(row.workload.name + " @ " + row.size.name);
    auto& c = state.counters;
    c["render_ms"] = median(render);
    c["stroke_ms"] = median(stroke);
    c["memcpy_ms"] = median(memory);
    c["walk_ms"] = median(walk);
    c["render_per_baselines"] = median(renderRatio);
    c["render_per_stroke"] = median(strokeRatio);
    c["walk_per_memcpy"] = median(walkRatio);
    c["lines"] = frame->subpaths();
    c["width"] = frame->width();
    c["height"] = frame->height();
}

std::string defaultModule() { return SPANLET_MODULE_PATH; }

}  // namespace

}  // namespace spanlet::bench

int main(int argc, char** argv) {
    using namespace spanlet::bench;
    std::string module = defaultModule();
    double roundsScale = 1.0;
    // Our own options are taken out before Google Benchmark sees the rest.
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg.rfind("--plugin=", 0) == 0) {
            module = arg.substr(9);
        } else if (arg.rfind("--rounds-scale=", 0) == 0) {
            roundsScale = std::stod(arg.substr(15));
            if (!(roundsScale > 0 && roundsScale <= 100)) {
                std::cerr << "spanlet_bench: --rounds-scale " << arg.substr(15) << " is outside (0, 100]\n";
                return 2;
            }
        } else {
            rest.push_back(argv[i]);
        }
    }
    int restCount = static_cast<int>(rest.size());
    benchmark::Initialize(&restCount, rest.data());
    if (benchmark::ReportUnrecognizedArguments(restCount, rest.data())) return 2;

    std::unique_ptr<hostsim::Host> host;
    try {
        host = std::make_unique<hostsim::Host>(module);
        host->start();
    } catch (const std::exception& e) {
        std::cerr << "spanlet_bench: cannot start the module " << module << ": " << e.what()
                  << "\n(give another one with --plugin=PATH)\n";
        return 1;
    }

    for (const Row& row : benchmarkRows()) {
        const int rounds = std::max(3, static_cast<int>(row.rounds * roundsScale) | 1);
        benchmark::RegisterBenchmark(("render/" + slug(row.workload.name) + "/" + row.size.name).c_str(),
                                     [&host, row](benchmark::State& state) { runRow(state, *host, row); })
            ->Iterations(rounds)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
    }
    registerPathBuildBenchmarks(*host);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
