// spanlet-host press, undo, redo and move: the buttons, undoing and redoing a step, moving a layer (or keying it).
#include <functional>
#include <iostream>

#include "cli/commands.h"
#include "actions/key_actions.h"
#include "project/project.h"
#include "actions/user_actions.h"

namespace hostsim::cli {

namespace {

// Registers the subcommands that change a project file: press, undo, redo and move. Registration
// only binds options to a shared EditOptions; the work happens in the callbacks during parsing, so
// each callback holds the shared pointer to keep its values alive. Every callback hands
// editProject a function that edits the opened host and may add fields to the JSON answer.
// modulePath is captured by reference, so the caller's string must outlive the parse.
struct EditOptions {
    std::string file;
    std::string target;    // press: the button; move: the layer
    std::string position;  // move
    std::string at;        // press, move: TIME
    KeyStyleText style;    // move --at
    ReportOptions report;
};

// The frame --at names, if given.
std::optional<int> atFrame(const Host& host, const std::string& at) {
    // No --at gives nullopt, not frame 0, which leaves the meaning of a missing time to the
    // function that receives it: press and move treat it differently.
    if (at.empty()) return std::nullopt;
    return frameInComposition(at, host.project().comp.timeline);
}

// undo and redo: a step of the journal, named in the answer under `answer`.
struct JournalCommand {
    const char* name;
    const char* description;
    const char* answer;
    // Does the work on the opened host and returns the text that is stored in the JSON answer
    // under the key above.
    std::string (*step)(Host&);
};

void addJournalCommand(CLI::App& app, const std::string& modulePath, const JournalCommand& j) {
    auto o = std::make_shared<EditOptions>();
    auto* cmd = app.add_subcommand(j.name, j.description);
    cmd->footer(std::string("Example:\n  spanlet-host ") + j.name + " curve.json");
    cmd->add_option("FILE", o->file, "the project file")->required();
    addReportFlags(*cmd, &o->report);
    // j is captured by value because it refers to a temporary built in the call to
    // addJournalCommand, gone long before the callback runs. Its string pointers stay valid
    // because they point to literals.
    cmd->callback([&modulePath, o, j] {
        editProject(modulePath, o->file, o->report, [&](Host& host, nlohmann::json& extra) { extra[j.answer] = j.step(host); });
    });
}

}  // namespace

void addEditCommands(CLI::App& app, const std::string& modulePath) {
    auto p = std::make_shared<EditOptions>();
    auto* press = app.add_subcommand("press", "press a button of the effect as a user would");
    press->footer("Example:\n  spanlet-host press curve.json \"Create Nulls\"");
    press->add_option("FILE", p->file, "the project file")->required();
    press->add_option("BUTTON", p->target, "\"Create Nulls\" or \"Swap Colors\"")->required();
    press->add_option("--at", p->at, "the time of the press (default: the composition's first frame)")->type_name("TIME");
    addReportFlags(*press, &p->report);
    press->callback([&modulePath, p] {
        editProject(modulePath, p->file, p->report, [&](Host& host, nlohmann::json& extra) {
            // The time is resolved inside the edit because turning it into a frame needs the
            // timeline of the opened project.
            extra["pressed"] = pressButton(host, p->target, atFrame(host, p->at));
        });
    });

    addJournalCommand(app, modulePath, {"undo", "undo the newest undo step (e.g. \"Tie Nulls\")", "undid", undoStep});
    addJournalCommand(app, modulePath, {"redo", "redo the newest step undone (by undo, or in serve's page)", "redid", redoStep});

    auto m = std::make_shared<EditOptions>();
    auto* move = app.add_subcommand("move", "move a layer to x,y in composition pixels");
    move->footer(
        "Examples:\n  spanlet-host move curve.json Curve_Spanlet_End 900,300\n"
        "  spanlet-host move curve.json Curve_Spanlet_End 900,300 --at 2s --interpolation ease");
    move->add_option("FILE", m->file, "the project file")->required();
    move->add_option("LAYER", m->target, "the layer's name, or its number from the top")->required();
    move->add_option("POSITION", m->position, "x,y in composition pixels")->required();
    move->add_option("--at", m->at, "make it a Position key at TIME (frame, seconds with s, or HH:MM:SS:FF)")->type_name("TIME");
    addKeyStyleOptions(*move, m->style);
    addReportFlags(*move, &m->report);
    move->callback([&modulePath, m] {
        // The JSON parameter has no name because move adds no field of its own to the answer.
        editProject(modulePath, m->file, m->report, [&](Host& host, nlohmann::json&) {
            const KeyStyle style = keyStyle(m->style);
            // Checked before moveLayer so that a refused command leaves the layer as it was. For
            // example, --interpolation ease without --at is an error, since there would be no key
            // for it to shape.
            if (m->at.empty() && (style.interpolation || style.easeIn || style.easeOut))
                throw Error("--interpolation and the eases shape a Position key; give its time with --at TIME");
            // With --at the frame is passed and a Position key is made there; without it nullopt
            // goes through and the layer is simply moved.
            moveLayer(host.project(), m->target, m->position, atFrame(host, m->at), style);
        });
    });
}

}  // namespace hostsim::cli
