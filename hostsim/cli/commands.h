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

// A mistake in the words: names the unknown option with the nearest valid one, or the unknown
// command, or CLI11's message; returns the exit code 2.
int reportUsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv);

// spanlet-host's own version, then the module's as its global set-up reports it. Throws Error
// (after the tool's line) when the module cannot be loaded.
void printVersion(const std::string& modulePath);

// The man page (roff) from the commands' descriptions, options and examples.
void printManPage(const CLI::App& app);
// The bash completion script: commands, each command's options, the controls' names and the buttons.
void printBashCompletion(const CLI::App& app, const std::vector<Control>& controls);

}  // namespace hostsim::cli
