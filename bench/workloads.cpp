// The table of benchmark rows: what each workload sets, at which sizes, and how many rounds.
#include "workloads.h"

#include <string>

namespace spanlet::bench {

namespace {

std::string lines(int additional) { return "Additional Lines=" + std::to_string(additional); }

Workload fan(int additional) {
    return {"fan " + std::to_string(additional), {lines(additional)}, additional + 1};
}

const FrameSize kHd{"1920x1080", 1920, 1080, {1, 1}};
const FrameSize kUhd{"3840x2160", 3840, 2160, {1, 1}};
const FrameSize kUhdHalf{"3840x2160@1/2", 3840, 2160, {1, 2}};

// Rounds are interleaved measurements of the render and its baselines; odd counts give a true
// median. Heavy strokes get fewer so that a whole run stays within a few minutes.
int roundsFor(int lineCount) { return lineCount > 500 ? 15 : (lineCount > 50 ? 21 : 41); }

}  // namespace

std::vector<Row> benchmarkRows() {
    const std::vector<Workload> main = {
        {"default", {}, 1},
        fan(10),
        fan(100),
        fan(1000),
        {"fan 100 dashed, outer stroke", {lines(100), "Enable Dash=on", "Stroke/Enable=on"}, 101},
        {"radial gradient", {"Enable Gradient=on", "Gradient Type=Radial"}, 1},
        {"1000 trimmed, stagger, easing",
         {lines(1000), "Trim Paths/Enable=on", "Trim Paths/Start=10", "Trim Paths/End=80", "Trim Paths/Offset=15",
          "Multi-line Stagger=50", "Easing=Quint", "Easing Type=In/Out"},
         1001},
        {"arc symmetric, 7 lines", {"Mode=Arc", "Symmetrical=on", lines(7)}, 16},
        {"pipe symmetric, trimmed", {"Mode=Pipe", "Symmetrical=on", "Trim Paths/Enable=on", "Trim Paths/End=70"}, 2},
        {"composite over original", {"Composite Over Original=on"}, 1, true},
    };
    // Rows two bytes longer than the pixels: not whole 32-bit words, so cairo cannot draw into the
    // output and the module takes a surface of its own and the copy walk. The two layouts side by
    // side show what drawing in place is worth.
    Workload paddedDefault{"default, rows not in words", {}, 1};
    paddedDefault.rowPadding = 2;
    Workload paddedFan = fan(100);
    paddedFan.name += ", rows not in words";
    paddedFan.rowPadding = 2;
    // Extra points of the lines sweep, for the plot only.
    std::vector<Workload> sweep = {fan(2), fan(30), fan(300)};
    for (Workload& w : sweep) w.sweepOnly = true;

    std::vector<Row> rows;
    for (const FrameSize& size : {kHd, kUhd}) {
        for (const Workload& w : main) rows.push_back({w, size, roundsFor(w.lines)});
    }
    for (const Workload& w : {main[0], main[2]}) rows.push_back({w, kUhdHalf, roundsFor(w.lines)});
    for (const FrameSize& size : {kHd, kUhd}) {
        for (const Workload& w : {paddedDefault, paddedFan}) rows.push_back({w, size, roundsFor(w.lines)});
    }
    for (const FrameSize& size : {kHd, kUhd}) {
        for (const Workload& w : sweep) rows.push_back({w, size, roundsFor(w.lines)});
    }
    return rows;
}

}  // namespace spanlet::bench
