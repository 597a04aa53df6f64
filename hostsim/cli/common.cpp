// What every subcommand needs: the module's place, starting the host, reading a size.
#include <unistd.h>

#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "project/project.h"
#include "files/project_lock.h"
#include "actions/user_actions.h"
#include "support/digit_pair.h"
#include "support/utf_text.h"
#include "project/values.h"

namespace hostsim::cli {

// Both numbers are read as long long and range-checked before they are narrowed to int, and the
// outputs are assigned only after every check passes. "1920x1080" stores 1920 and 1080; "0x1080"
// throws and leaves *width and *height as they were.
void parseSize(const std::string& text, int* width, int* height) {
    const Error bad("size \"" + text + "\" is not WxH with both 1 to 30000 pixels (e.g. 1920x1080)");
    long long w = 0, h = 0;
    if (!parseDigitPair(text, 'x', 11, &w, &h) || w < 1 || h < 1 || w > 30000 || h > 30000) throw bad;
    *width = int(w);
    *height = int(h);
}

// The options are bound to the strings of text by reference, so text must outlive the parsing of
// the command line, not just this call.
void addKeyStyleOptions(CLI::App& command, KeyStyleText& text) {
    command.add_option("--interpolation", text.interpolation,
                       "linear, hold or ease: how the value goes on to the next key (linear by default; ease is "
                       "Easy Ease: speed 0, influence 33.333 %)")
        ->type_name("NAME");
    command.add_option("--ease-in", text.easeIn, "SPEED,INFLUENCE of the key's incoming side (units/s, percent)")
        ->type_name("SPEED,INFLUENCE");
    command.add_option("--ease-out", text.easeOut, "SPEED,INFLUENCE of the key's outgoing side")->type_name("SPEED,INFLUENCE");
}

// A field is assigned only when its text is non-empty, so KeyStyle's own defaults stand for the
// rest. The words are passed on unchecked.
KeyStyle keyStyle(const KeyStyleText& text) {
    KeyStyle style;
    if (!text.interpolation.empty()) style.interpolation = text.interpolation;
    if (!text.easeIn.empty()) style.easeIn = text.easeIn;
    if (!text.easeOut.empty()) style.easeOut = text.easeOut;
    return style;
}

std::string defaultModulePath() {
    std::error_code ec;
    // The link resolves to the executable itself, so a start through PATH or a symlink still looks
    // beside the real binary. With ec passed, failure doesn't throw but falls back to the bare
    // file name.
    std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return "Spanlet.so";
    return (self.parent_path() / "Spanlet.so").string();
}

std::unique_ptr<Host> startHost(const std::string& modulePath) {
    auto host = std::make_unique<Host>(modulePath);
    // If start() throws, the unique_ptr destroys the Host, so a caller only ever receives one
    // whose start-up returned.
    host->start();
    return host;
}

void addReportFlags(CLI::App& cmd, ReportOptions* options) {
    cmd.add_flag("--quiet,-q", options->quiet, "print nothing but errors");
    cmd.add_flag("--json", options->json, "one JSON object: the file written, what changed, the notes");
}

nlohmann::json valueChanges(const Project& before, const Project& after, const std::vector<Control>& controls) {
    nlohmann::json values = nlohmann::json::object();
    const Layer* a = findEffectLayer(before);
    const Layer* b = findEffectLayer(after);
    for (const Control& c : controls) {
        // When either project has no effect layer every control is skipped and the result is an
        // empty object, not null.
        if (!a || !b || !holdsValue(c.type)) continue;
        const ControlValue va = currentValue(c, a->effects.front()), vb = currentValue(c, b->effects.front());
        if (!(va == vb)) values[c.path] = {{"before", valueToJson(c, va)}, {"after", valueToJson(c, vb)}};
    }
    return values;
}

// extra is taken by value because the report's own keys are added to it; whatever the edit put
// there stays in the JSON object too.
void reportEdit(const ReportOptions& options, const std::string& file, const Project& before, const Project& after,
                const std::vector<Control>& controls, const std::vector<std::string>& notes, nlohmann::json extra) {
    std::vector<std::string> changes = describeChanges(before, after, controls);
    if (extra.contains("undid")) changes.insert(changes.begin(), "undid \"" + extra["undid"].get<std::string>() + "\"");
    // Inserted at the front after the "undid" line was, so composition lines come first, then
    // "undid", then the differences found.
    if (extra.contains("composition")) {
        const std::vector<std::string> lines = extra["composition"];
        changes.insert(changes.begin(), lines.begin(), lines.end());
    }
    // Tested before quiet: with both flags given, the JSON object is still printed.
    if (options.json) {
        extra["file"] = file;
        extra["changes"] = changes;
        extra["values"] = valueChanges(before, after, controls);
        extra["notes"] = notes;
        extra["module_result"] = 0;
        std::cout << extra.dump(2) << "\n";
        return;
    }
    if (options.quiet) return;
    // Names and expressions come from the file: printed with their control characters escaped.
    for (const std::string& n : notes) std::cerr << "spanlet-host: note: " << printable(n) << "\n";
    for (const std::string& c : changes) std::cout << printable(c) << "\n";
    // Silence here would leave the user guessing whether anything was done.
    if (changes.empty()) std::cout << "nothing changed: " << printable(file) << " already held what was asked\n";
}

void editProject(const std::string& modulePath, const std::string& file, const ReportOptions& report,
                 const std::function<void(Host&, nlohmann::json&)>& edit) {
    auto host = startHost(modulePath);
    ProjectLock lock(file, LockMode::Exclusive);  // held until the save: no other change is lost
    LoadNotes notes;
    host->project() = loadProject(file, host->controls(), &notes);
    if (!report.quiet && !report.json) {
        for (const std::string& line : describeLoadNotes(notes, file)) {
            std::cerr << "spanlet-host: note: " << printable(line) << "\n";
        }
    }
    // Runs before the snapshot below, so what the interface update itself changes is saved but not
    // reported as the edit's doing.
    openEffect(*host);
    // A copy, since edit changes the host's project in place.
    const Project before = host->project();
    nlohmann::json extra = nlohmann::json::object();
    // An exception here skips the save, so a half-done edit exists only in memory.
    edit(*host, extra);
    // Saved before reporting, so changes are announced only once saveProject has returned.
    saveProject(file, host->project(), host->controls());
    reportEdit(report, file, before, host->project(), host->controls(), {}, extra);
}

}  // namespace hostsim::cli
