// render's still: one frame rendered, written to --out and reported as text, JSON or timings.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <nlohmann/json.hpp>

#include "actions/user_actions.h"
#include "cli/render_options.h"
#include "files/atomic_file.h"
#include "render/overwrite.h"
#include "render/range_report.h"

namespace hostsim::cli {

namespace {

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// What the still took, for --timing and the summary.
struct StillTimes {
    double startMs = 0;  // the command's start to the render
    double writeMs = 0;  // encoding and writing the PNG
};

nlohmann::json stillJson(Host& host, const RenderOptions& o, const OpenedRender& opened, const RenderResult& result,
                         const ExistingOutputs& replaced) {
    nlohmann::json j = {{"wrote", o.out},
                        {"width", result.output.def.width},
                        {"height", result.output.def.height},
                        {"result", result.report.result},
                        {"notes", opened.notes},
                        // What --set changed for this frame (FILE itself is never written).
                        {"file", o.file.empty() ? nlohmann::json() : nlohmann::json(o.file)},
                        {"changes", describeChanges(opened.opened, host.project(), host.controls())},
                        {"values", valueChanges(opened.opened, host.project(), host.controls())},
                        {"replaced", replaced.count}};
    if (o.timing) {
        j["timing_ms"] = {{"median", median(result.runMs)},
                          {"min", *std::min_element(result.runMs.begin(), result.runMs.end())},
                          {"runs", o.repeat}};
    }
    return j;
}

void printTimings(std::ostream& say, const RenderOptions& o, const RenderResult& result, const StillTimes& t) {
    // Within this process (loading the program itself is before it): set-up to the render,
    // the host's frame work (worlds, input layer, checks), the module's commands, the PNG.
    double moduleMs = 0;
    for (double ms : result.runMs) moduleMs += ms;
    char phases[160];
    std::snprintf(phases, sizeof phases,
                  "phases: start-up %.3f ms, buffers %.3f ms, render %.3f ms, encode and write %.3f ms\n", t.startMs,
                  result.hostMs, moduleMs, t.writeMs);
    say << phases;
    // Last, as it always was: scripts read it from the end.
    double fastest = *std::min_element(result.runMs.begin(), result.runMs.end());
    char line[128];
    std::snprintf(line, sizeof line, "render: median %.3f ms, min %.3f ms over %d runs\n", median(result.runMs), fastest,
                  o.repeat);
    say << line;
}

}  // namespace

void runStill(Host& host, const RenderOptions& o, const OpenedRender& opened, RenderSettings settings,
              PngCompression compression, std::chrono::steady_clock::time_point begin) {
    if (keptWhole(o, true)) return;
    // "-", a FIFO or a device replace nothing.
    const ExistingOutputs replaced = existingFile(o.out);
    decideOverwrite(replaced, o.out, o.overwrite, terminalQuestion());
    StillTimes times{msSince(begin), 0};
    settings.options.frame = opened.frame;
    RenderResult result = renderFrame(host, opened.effect, settings);
    result.output = checkedFrame(std::move(result), opened.frame, false);
    drawOver(rowsOf(result.output), o.behind);
    // With the PNG on standard output ("-", /dev/stdout), what is said goes to standard error.
    std::ostream& say = writesToStandardOutput(o.out) ? std::cerr : std::cout;
    const Clock::time_point written = Clock::now();
    writePng(o.out, rowsOf(result.output), compression);
    times.writeMs = msSince(written);
    if (o.json) {
        say << stillJson(host, o, opened, result, replaced).dump(2) << "\n";
        return;
    }
    if (o.quiet) return;
    say << "wrote " << o.out << " (" << result.output.def.width << "x" << result.output.def.height << ")\n";
    if (replaced.count) say << replacedLine(replaced) << "\n";
    say << doneLine(1, msSince(begin) / 1000, o.out) << "\n";
    if (o.timing) printTimings(say, o, result, times);
}

}  // namespace hostsim::cli
