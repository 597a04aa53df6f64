// The golden frames: one row per named case, and the render through the substitute host.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "image_compare.h"
#include "files/png_io.h"
#include "render/frame_render.h"

namespace spanlet::golden {

struct GoldenCase {
    const char* name;  // also the file: tests/golden/<name>.png
    int layerWidth;
    int layerHeight;
    hostsim::Downsample downsample;
    bool overInput;  // the layer carries patternLayer(); otherwise it is transparent
    // As the user sets them in the effect controls (NAME=VALUE, points in layer pixels).
    std::vector<std::string> settings;
    Tolerance tolerance;
};

const std::vector<GoldenCase>& goldenCases();
// Null when no case has this name.
const GoldenCase* findCase(const std::string& name);

// The input layer of the compositing case: opaque and half-transparent stripes, so the frame
// shows the layer behind the drawing at both.
hostsim::Image patternLayer(int width, int height);

// The case's frame as the host renders it. Throws hostsim::Error when the module fails the
// command or leaves anything behind.
hostsim::Image renderCase(hostsim::Host& host, const GoldenCase& c);

}  // namespace spanlet::golden
