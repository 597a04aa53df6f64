// The spanlet-host subcommands and what they share: options, module start-up, size parsing.
#pragma once

#include <CLI/CLI.hpp>
#include <memory>
#include <string>

#include "host.h"

namespace hostsim::cli {

// "WxH" with both in 1..30000. Throws Error naming the text.
void parseSize(const std::string& text, int* width, int* height);

// The module beside this executable.
std::string defaultModulePath();

// Loads the module and runs global and parameter set-up; throws Error with the reason.
std::unique_ptr<Host> startHost(const std::string& modulePath);

// Each adds its subcommand to app; the callback runs it with the global --plugin value.
void addInfoCommand(CLI::App& app, const std::string& modulePath);
void addProjectCommands(CLI::App& app, const std::string& modulePath);
void addRenderCommand(CLI::App& app, const std::string& modulePath);
void addEditCommands(CLI::App& app, const std::string& modulePath);

}  // namespace hostsim::cli
