// What an export needs to know of the project and of the wanted output, for every host.
#pragma once

#include <optional>
#include <string>

#include "pf_basic.h"
#include "project/comp_time.h"

namespace hostsim {

// Whether the host may replace an output already there: ask (ffmpeg's own prompt), always, never.
enum class ExportOverwrite { Ask, Always, Never };

struct ExportRequest {
    std::string project;       // absolute, so the command works from any folder
    int width = 1920;          // the effect layer's size: the frame's
    int height = 1080;
    Timeline timeline;         // rate, length and first frame of the composition
    std::string pluginFolder;  // the folder holding spanlet.so, for FREI0R_PATH
    // The layer the effect is applied to, as a solid of this colour (what Composite Over Original
    // shows); none: transparent, as render without --input.
    std::optional<PF_Pixel> layerColor;
    std::string out;
    ExportOverwrite overwrite = ExportOverwrite::Ask;
};

// "0xRRGGBBAA", the colour form ffmpeg's colour source and MLT's colour producer both read.
std::string hexColorWithAlpha(const std::optional<PF_Pixel>& color);

}  // namespace hostsim
