// spanlet-host key and unkey: animating controls, removing keys.
#include "cli/commands.h"
#include "actions/key_actions.h"
#include "project/project.h"

namespace hostsim::cli {

namespace {

// Adds the key and unkey commands, which both change a project file through editProject. The
// parser fills an options struct, and the command's callback passes the file, the report options
// and a function that makes the change. Times and names are resolved inside that function, where
// the host has the project and its controls.
struct KeyOptions {
    std::string file;
    std::vector<std::string> assignments;
    KeyStyleText style;
    ReportOptions report;
};

// The layer flag decides how name is looked up: as a control's, or as a layer's whose Position
// keys are to go.
struct UnkeyOptions {
    std::string file;
    std::string name;
    bool layer = false;
    ReportOptions report;
};

}  // namespace

void addKeyCommands(CLI::App& app, const std::string& modulePath) {
    auto k = std::make_shared<KeyOptions>();
    auto* key = app.add_subcommand(
        "key", "set keys: NAME@TIME=VALUE, TIME a frame, seconds with s (1.5s) or HH:MM:SS:FF; a key already at "
               "that time is replaced; on any error the file stays as it was");
    key->add_option("FILE", k->file, "the project file")->required();
    key->add_option("KEYS", k->assignments,
                    "NAME@TIME=VALUE, VALUE as set takes it; NAME@TIME alone keys the value NAME has there")->required();
    key->footer("Examples:\n  spanlet-host key curve.json \"Trim Paths/End@0=0\" \"Trim Paths/End@1s=100\" --interpolation ease\n"
                "  spanlet-host key curve.json \"End@00:00:02:00=900,300\" --ease-in 0,75\n"
                "  spanlet-host key curve.json \"Trim Paths/End@12\"");
    addKeyStyleOptions(*key, k->style);
    addReportFlags(*key, &k->report);
    // The shared pointer is copied into the callback because the parser fills the options after
    // this function has returned. modulePath is held by reference, so its string must outlive the
    // parse.
    key->callback([&modulePath, k] {
        editProject(modulePath, k->file, k->report,
                    [&](Host& host, nlohmann::json&) { keyControls(host, k->assignments, keyStyle(k->style)); });
    });

    auto u = std::make_shared<UnkeyOptions>();
    auto* unkey = app.add_subcommand(
        "unkey", "remove the key at TIME, or every key, of a control (or with --layer, of a layer's Position)");
    unkey->add_option("FILE", u->file, "the project file")->required();
    unkey->add_option("NAME", u->name, "NAME or NAME@TIME")->required();
    unkey->footer("Examples:\n  spanlet-host unkey curve.json \"Trim Paths/End@12\"\n"
                  "  spanlet-host unkey curve.json Curve_Spanlet_End --layer");
    unkey->add_flag("--layer", u->layer, "NAME is a layer (its name or number from the top): its Position keys");
    addReportFlags(*unkey, &u->report);
    unkey->callback([&modulePath, u] {
        editProject(modulePath, u->file, u->report, [&](Host& host, nlohmann::json& extra) {
            // The split waits for the open project because a time needs its timeline: 1s is 24
            // frames at 24 fps but 30 at 30 fps.
            auto [name, frame] = splitTimedName(u->name, host.project().comp.timeline);
            // Whatever the chosen function returns is recorded as "removed" beside the edit.
            extra["removed"] = u->layer ? unkeyLayer(host.project(), name, frame)
                                        : unkeyControl(host.project(), host.controls(), name, frame);
        });
    });
}

}  // namespace hostsim::cli
