// Path building alone, for fans of 1 to 1001 lines, plain and trimmed with stagger and easing.
#include "path_build_bench.h"

#include <benchmark/benchmark.h>
#include <cairo.h>

#include <memory>
#include <string>
#include <vector>

#include "frame_fixture.h"
#include "render/path_replay.h"
#include "project/project.h"
#include "render/frame_render.h"

namespace spanlet::bench {

namespace {

struct Fan {
    std::string name;
    std::vector<std::string> assignments;
};

void buildPaths(benchmark::State& state, hostsim::Host& host, const Fan& fan, int additional) {
    hostsim::Project project = hostsim::newProject(host.controls());
    std::vector<std::string> assignments = fan.assignments;
    assignments.push_back("Additional Lines=" + std::to_string(additional));
    hostsim::applyAssignments(project, host.controls(), assignments);
    const PF_LayerDef noLayer{};
    hostsim::ParamBlock params(host.controls(), hostsim::effectInstance(project), noLayer, {}, 1920, 1080);

    // Paths do not depend on the surface's size; one pixel keeps the set-up small. Each round
    // builds the record and replays it, as the render does before stroking.
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
    cairo_t* cr = cairo_create(surface);
    for (auto _ : state) {
        myParams record{};
        const PathRecord paths = buildFramePaths(record, params.data(), PF_RationalScale{1, 1});
        replayPath(cr, paths.strokes);
        benchmark::DoNotOptimize(paths.strokes.commands.data());
        cairo_new_path(cr);
    }
    cairo_destroy(cr);
    cairo_surface_destroy(surface);
    const int lines = additional + 1;
    state.counters["lines"] = lines;
    // Seconds per line, from the time per iteration.
    state.counters["per_line"] =
        benchmark::Counter(lines, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

}  // namespace

void registerPathBuildBenchmarks(hostsim::Host& host) {
    const std::vector<Fan> fans = {
        {"fan", {}},
        {"trimmed_fan",
         {"Trim Paths/Enable=on", "Trim Paths/Start=10", "Trim Paths/End=80", "Trim Paths/Offset=15",
          "Multi-line Stagger=50", "Easing=Quint", "Easing Type=In/Out"}},
    };
    for (const Fan& fan : fans) {
        for (int additional : {0, 10, 100, 1000}) {
            benchmark::RegisterBenchmark(("paths/" + fan.name + "/" + std::to_string(additional + 1)).c_str(),
                                         [&host, fan, additional](benchmark::State& state) {
                                             buildPaths(state, host, fan, additional);
                                         })
                ->Unit(benchmark::kMicrosecond);
        }
    }
}

}  // namespace spanlet::bench
