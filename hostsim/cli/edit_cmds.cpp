// spanlet-host press, undo and move: the buttons, undoing an undo step, moving a layer.
#include <functional>
#include <iostream>

#include "cli/commands.h"
#include "project.h"
#include "project_lock.h"
#include "user_actions.h"
#include "utf_text.h"

namespace hostsim::cli {

namespace {

struct EditOptions {
    std::string file;
    std::string target;    // press: the button; move: the layer
    std::string position;  // move
    ReportOptions report;
};

// Opens FILE as the host does (interface update), runs the edit, saves, and says what changed.
// Any error leaves FILE as it was.
void editProject(const std::string& modulePath, const EditOptions& o,
                 const std::function<void(Host&, nlohmann::json&)>& edit) {
    const std::string& file = o.file;
    auto host = startHost(modulePath);
    ProjectLock lock(file, LockMode::Exclusive);  // held until the save: no other change is lost
    LoadNotes notes;
    host->project() = loadProject(file, host->controls(), &notes);
    if (!o.report.quiet && !o.report.json) {
        for (const std::string& line : describeLoadNotes(notes, file)) {
            std::cerr << "spanlet-host: note: " << printable(line) << "\n";
        }
    }
    openEffect(*host);
    const Project before = host->project();
    nlohmann::json extra = nlohmann::json::object();
    edit(*host, extra);
    saveProject(file, host->project(), host->controls());
    reportEdit(o.report, file, before, host->project(), host->controls(), {}, extra);
}

}  // namespace

void addEditCommands(CLI::App& app, const std::string& modulePath) {
    auto p = std::make_shared<EditOptions>();
    auto* press = app.add_subcommand("press", "press a button of the effect as a user would");
    press->footer("Example:\n  spanlet-host press curve.json \"Create Nulls\"");
    press->add_option("FILE", p->file, "the project file")->required();
    press->add_option("BUTTON", p->target, "\"Create Nulls\" or \"Swap Colors\"")->required();
    addReportFlags(*press, &p->report);
    press->callback([&modulePath, p] {
        editProject(modulePath, *p, [&](Host& host, nlohmann::json& extra) {
            extra["pressed"] = pressButton(host, p->target);
        });
    });

    auto u = std::make_shared<EditOptions>();
    auto* undo = app.add_subcommand("undo", "undo the newest undo step (e.g. \"Tie Nulls\")");
    undo->footer("Example:\n  spanlet-host undo curve.json");
    undo->add_option("FILE", u->file, "the project file")->required();
    addReportFlags(*undo, &u->report);
    undo->callback([&modulePath, u] {
        editProject(modulePath, *u, [&](Host& host, nlohmann::json& extra) { extra["undid"] = undoStep(host); });
    });

    auto m = std::make_shared<EditOptions>();
    auto* move = app.add_subcommand("move", "move a layer to x,y in composition pixels");
    move->footer("Example:\n  spanlet-host move curve.json Curve_Spanlet_End 900,300");
    move->add_option("FILE", m->file, "the project file")->required();
    move->add_option("LAYER", m->target, "the layer's name, or its number from the top")->required();
    move->add_option("POSITION", m->position, "x,y in composition pixels")->required();
    addReportFlags(*move, &m->report);
    move->callback([&modulePath, m] {
        editProject(modulePath, *m, [&](Host& host, nlohmann::json&) {
            moveLayer(host.project(), m->target, m->position);
        });
    });
}

}  // namespace hostsim::cli
