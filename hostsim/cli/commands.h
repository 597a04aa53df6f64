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

// Opens FILE as the host does (interface update), runs edit (which may add to the JSON report),
// saves, and reports what changed. Any error leaves FILE as it was.
void editProject(const std::string& modulePath, const std::string& file, const ReportOptions& report,
                 const std::function<void(Host&, nlohmann::json&)>& edit);

// show FILE: the project as saved, as text or (json) show --json's object (show_cmd.cpp).
void runShow(const std::string& modulePath, const std::string& file, bool json);

// Each adds its subcommand to app; the callback runs it with the global --plugin value.
void addInfoCommand(CLI::App& app, const std::string& modulePath);
void addProjectCommands(CLI::App& app, const std::string& modulePath);
void addRenderCommand(CLI::App& app, const std::string& modulePath);
void addEditCommands(CLI::App& app, const std::string& modulePath);
void addServeCommand(CLI::App& app, const std::string& modulePath);
void addKeyCommands(CLI::App& app, const std::string& modulePath);
void addFarmCommands(CLI::App& app, const std::string& modulePath);
// farm verify and farm encode, under farm.
void addFarmCheckCommands(CLI::App& farm, const std::string& modulePath);
void addExportCommand(CLI::App& app, const std::string& modulePath);

// A stop of which the command has said all there is to say; main only exits with its status.
struct StopReported : Stopped {
    using Stopped::Stopped;
};
// On standard error: how far a stopped range got ("stopped by signal 2 after 12 of 48 frames")
// and the command that goes on: the same with --skip-existing for a sequence (without -y), the
// frames not yet streamed for a stream (as runs at the --every step: every frames apart), the same
// again for a video (which is kept only whole).
void reportRangeStop(const RangeStopped& stop, RangeOutput output, const std::string& out,
                     const std::vector<int>& frames, int every);

// A mistake in the words: names the unknown option or command with the nearest valid one, or
// the word that was wrong and what was expected there; returns the exit code 2.
int reportUsageError(const CLI::App& app, const CLI::ParseError& error, int argc, char** argv);
// parse_errors.cpp: the name of names within two edits of word (or a third of it; for "-x", only
// another case of the letter), "" when none is; an unknown command at any level with its nearest
// ("unknown command \"rendr\": did you mean render?"), "" when every command word is known; and
// any other mistake in the words, from the parser's table and the words.
std::string nearestName(const std::string& word, const std::vector<std::string>& names);
// "-x" and "--xyz" are options; "-5,3", "-0.5" and "-" are values.
bool isOptionWord(const std::string& word);
// The command the words name: root, or the deepest command whose name the words hold in turn.
const CLI::App& commandOfWords(const CLI::App& root, int argc, char** argv);
// The first option word the command does not take, with the nearest it does or its options; "".
std::string unknownOption(const CLI::App& root, int argc, char** argv);
std::string unknownCommand(const CLI::App& root, int argc, char** argv);
std::string describeParseError(const CLI::App& root, const CLI::ParseError& error, int argc, char** argv);

// spanlet-host's own version, then the module's as its global set-up reports it. Throws Error
// (after the tool's line) when the module cannot be loaded.
void printVersion(const std::string& modulePath);

// The man page (roff) from the commands' descriptions, options and examples.
void printManPage(const CLI::App& app);
// The bash completion script: commands at every level, each command's options (with those of the
// commands above it), the controls' names and the buttons (completion_cmd.cpp).
void printBashCompletion(const CLI::App& app, const std::vector<Control>& controls);
// The parser's table as JSON, {"commands": {PATH: [names]}, "options": {PATH: [spellings]}}, PATH ""
// for the tool itself or "farm slurm": what the completion must offer, for its test.
void printParserTable(const CLI::App& app);

}  // namespace hostsim::cli
