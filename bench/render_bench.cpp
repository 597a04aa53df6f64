// Benchmark entry: each row renders through the substitute host, interleaved with its baselines.
#include <benchmark/benchmark.h>

#ifdef __GLIBC__
#include <malloc.h>
#endif

#include <algorithm>
#include <cstring>
#include <exception>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "host/host.h"
#include "host_bench.h"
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

// One iteration is one round: the render and the stroke baseline, the walk and the memcpy, then the
// copy walk and a memset. Taking them all in every round makes each ratio a comparison of neighbours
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

    std::vector<double> render, stroke, memory, clear, walk, copyWalk, renderRatio, strokeRatio, lessFillRatio,
        walkRatio, copyWalkRatio;
    bool odd = false;
    for (auto _ : state) {
        // Whichever of a pair runs first may find the caches cold or the machine busier, so the
        // pairs take turns.
        double r = 0, s = 0, m = 0, w = 0;
        try {
            if (odd) s = frame->strokeBaseline();
            r = frame->render();
            if (!odd) s = frame->strokeBaseline();
        } catch (const std::exception& e) {
            state.SkipWithError(e.what());
            break;
        }
        if (odd) w = frame->walk();
        m = frame->memoryBaseline();
        if (!odd) w = frame->walk();
        const double c = frame->copyWalk();
        const double z = frame->memset();
        odd = !odd;
        state.SetIterationTime(r / 1000.0);
        render.push_back(r);
        stroke.push_back(s);
        memory.push_back(m);
        clear.push_back(z);
        walk.push_back(w);
        copyWalk.push_back(c);
        renderRatio.push_back(r / (s + m));
        strokeRatio.push_back(r / s);
        lessFillRatio.push_back((r - z) / s);
        walkRatio.push_back(w / m);
        copyWalkRatio.push_back(c / m);
    }
    state.SetLabel(row.workload.name + " @ " + row.size.name);
    auto& c = state.counters;
    c["render_ms"] = median(render);
    c["stroke_ms"] = median(stroke);
    c["memcpy_ms"] = median(memory);
    c["walk_ms"] = median(walk);
    c["copy_walk_ms"] = median(copyWalk);
    c["memset_ms"] = median(clear);
    c["render_per_baselines"] = median(renderRatio);
    c["render_per_stroke"] = median(strokeRatio);
    // The host's fill of the output runs inside the render command; a memset of the frame is what it
    // costs at best, so this is the render with the host's share taken out, as near as it can be.
    c["render_less_fill_per_stroke"] = median(lessFillRatio);
    c["walk_per_memcpy"] = median(walkRatio);
    c["copy_walk_per_memcpy"] = median(copyWalkRatio);
    c["in_place"] = frame->inPlace() ? 1 : 0;
    if (allocationsCountable()) {
        c["allocations"] = static_cast<double>(frame->allocations().calls);
        c["peak_kib"] = static_cast<double>(frame->allocations().peakBytes) / 1024.0;
        c["stroke_allocations"] = static_cast<double>(frame->baselineAllocations().calls);
        c["stroke_peak_kib"] = static_cast<double>(frame->baselineAllocations().peakBytes) / 1024.0;
    }
    c["lines"] = frame->subpaths();
    c["sweep_only"] = row.workload.sweepOnly ? 1 : 0;
    c["width"] = frame->width();
    c["height"] = frame->height();
}

std::string defaultModule() { return SPANLET_MODULE_PATH; }

}  // namespace

}  // namespace spanlet::bench

int main(int argc, char** argv) {
    using namespace spanlet::bench;
#ifdef __GLIBC__
    // By default glibc hands a freed frame-sized block back to the system and maps fresh pages for
    // the next, whose faults then land on whichever render or baseline comes next. A long-running
    // host reuses its memory instead; so does the heap here, for every measurement alike.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1024 << 20);
#endif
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
    registerHostBenchmarks(*host);

    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
