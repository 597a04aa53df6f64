// The frames the benchmark renders: named control settings, the frame sizes, and the rows they make.
#pragma once

#include <string>
#include <vector>

#include "render/frame_render.h"

namespace spanlet::bench {

// A frame as a user sets it up: control assignments on a fresh default project.
struct Workload {
    std::string name;                      // row label, also the benchmark name's middle part
    std::vector<std::string> assignments;  // NAME=VALUE, as spanlet-host render --set takes them
    int lines = 1;                         // about how many curves: sets the rounds (the bench counts them)
    bool composite = false;                // renders over an input layer
    int rowPadding = 0;                    // bytes after each row of the host's worlds
    bool sweepOnly = false;                // a point of the lines sweep for the plot, nothing more
};

struct FrameSize {
    std::string name;  // "1920x1080", "3840x2160@1/2"
    int layerWidth = 0;
    int layerHeight = 0;
    hostsim::Downsample downsample;
};

// One row of the table: a workload at one size, and how many rounds it gets.
struct Row {
    Workload workload;
    FrameSize size;
    int rounds = 0;
};

// The rows in the order they run and print.
std::vector<Row> benchmarkRows();

}  // namespace spanlet::bench
