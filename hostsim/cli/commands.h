// The spanlet-host subcommands and what they share: options, module start-up, size parsing.
#pragma once

#include <CLI/CLI.hpp>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "host/host.h"
#include "project/keyframes.h"
#include "project/project.h"
#include "render/overwrite.h"
#include "render/range_render.h"

namespace hostsim::cli {

// "WxH" with both in 1..30000. Throws Error naming the text.
void parseSize(const std::string& text, int* width, int* height);

// --interpolation, --ease-in, --ease-out on a command that makes keys; keyStyle turns what was
// given into a KeyStyle (empty text: not given).
struct KeyStyleText {
    std::string interpolation, easeIn, easeOut;
};
void addKeyStyleOptions(CLI::App& command, KeyStyleText& text);
KeyStyle keyStyle(const KeyStyleText& text);

// The module beside this executable.
std::string defaultModulePath();

// Loads the module and runs global and parameter set-up; throws Error with the reason.
std::unique_ptr<Host> startHost(const std::string& modulePath);

// Adds -y/--overwrite and -n/--no-overwrite to cmd, setting *policy; what replaces says whether
// it asks first.
void addOverwriteFlags(CLI::App& cmd, OverwritePolicy* policy, bool asks = false);
// render's question before it replaces: asked on standard error and read from standard input,
// when both are a terminal (someone is there to answer); none otherwise.
AskUser terminalQuestion();

// render --out: .png, "-" (standard output) or an existing FIFO or character device (written
// through), not a directory. Throws Error naming what is supported.
void checkOutput(const std::string& out);
// An image sequence's pattern: its extension names the frames' kind, and only .png is written.
// Throws Error naming the extension and what is supported.
void checkSequencePattern(const std::string& pattern);
// Throws Error when path names a directory ("WHAT 'PATH' is a directory, not a file").
void requireFile(const std::string& path, const std::string& what);
// --scale F (0 < F <= 1, in thousandths) as the downsample "N/D" it renders at.
std::string scaleAsDownsample(const std::string& text);
// What a user must know before looking at the frame: a point outside the layer, an --input that
// Composite Over Original off leaves unseen.
std::vector<std::string> renderNotes(const std::vector<Control>& controls, const EffectInstance& effect, int width,
                                     int height, bool hasInput);

// --quiet and --json of the commands that change a project.
struct ReportOptions {
    bool quiet = false;
    bool json = false;
};
void addReportFlags(CLI::App& cmd, ReportOptions* options);
// What an edit did: the changes a user would see on stdout and the notes on stderr; with --json one
// object {"file", "changes", "values", "notes", "module_result"}: "values" maps each control whose
// value changed to {"before", "after"} in show --json's forms; module_result 0 (the module answered
// every command with PF_Err_NONE; an error ends the command before this). With --quiet nothing;
// when nothing differs, a line that says so.
// The "values" object of that report: {path: {"before", "after"}} for each value that differs.
nlohmann::json valueChanges(const Project& before, const Project& after, const std::vector<Control>& controls);
void reportEdit(const ReportOptions& options, const std::string& file, const Project& before, const Project& after,
                const std::vector<Control>& controls, const std::vector<std::string>& notes,
                nlohmann::json extra = nlohmann::json::object());

// main's argv, for starting the process again (allocator.cpp) and for the command that resumes
// a stopped render.
void rememberArguments(char** argv);
std::vector<std::string> rememberedArguments();
// Starts this process again with glibc's malloc on transparent huge pages, once, where a frame of
// framePixels (-1: not known yet) is worth it; returns where it is not, or cannot be done.
void useHugePagesForMalloc(long long framePixels);

// Opens FILE as the host does (interface update), runs edit (which may add to the JSON report),
// saves, and reports what changed. Any error leaves FILE as it was.
void editProject(const std::string& modulePath, const std::string& file, const ReportOptions& report,
                 const std::function<void(Host&, nlohmann::json&)>& edit);

// Each adds its subcommand to app; the callback runs it with the global --plugin value.
void addInfoCommand(CLI::App& app, const std::string& modulePath);
void addProjectCommands(CLI::App& app, const std::string& modulePath);
void addRenderCommand(CLI::App& app, const std::string& modulePath);
void addEditCommands(CLI::App& app, const std::string& modulePath);
void addServeCommand(CLI::App& app, const std::string& modulePath);
void addKeyCommands(CLI::App& app, const std::string& modulePath);
void addFarmCommands(CLI::App& app, const std::string& modulePath);
void addExportCommand(CLI::App& app, const std::string& modulePath);

// A stop of which the command has said all there is to say; main only exits with its status.
struct StopReported : Stopped {
    using Stopped::Stopped;
};
// On standard error: how far a stopped range got ("stopped by signal 2 after 12 of 48 frames")
// and the command that goes on: the same with --skip-existing for a sequence (without -y), the
// frames not yet streamed for a stream, the same again for a video (which is kept only whole).
void reportRangeStop(const RangeStopped& stop, RangeOutput output, const std::string& out,
                     const std::vector<int>& frames);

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
