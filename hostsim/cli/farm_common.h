// What the farm subcommands share: this program's path, the clock, the video check, verify/encode.
#pragma once

#include <CLI/CLI.hpp>
#include <cstdint>
#include <string>

namespace hostsim::cli {

// The running spanlet-host, absolute: what the farm's tasks run.
std::string selfPath();
std::int64_t unixNow();
std::string readFileBytes(const std::string& path);
// Throws Error unless path ends in a video kind render writes.
void checkVideoPath(const std::string& path);

// farm verify and farm encode.
void addFarmCheckCommands(CLI::App& farm, const std::string& modulePath);

}  // namespace hostsim::cli
