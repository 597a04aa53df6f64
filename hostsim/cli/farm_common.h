// What the farm subcommands share: this program's path, the clock, the video check, verify/encode.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

#include "render/video_out.h"

namespace hostsim::cli {

// The running spanlet-host, absolute: what the farm's tasks run.
std::string selfPath();
std::int64_t unixNow();
// The video kind path's extension names; throws Error for one render does not write.
VideoKind checkVideoPath(const std::string& path);

// farm verify and farm encode.
void addFarmCheckCommands(CLI::App& farm, const std::string& modulePath);

}  // namespace hostsim::cli
