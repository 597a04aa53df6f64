// spanlet-host new, set and show: make a project, change values as a user would, look at them.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "actions/effect_commands.h"
#include "actions/key_actions.h"
#include "project/project.h"
#include "files/project_lock.h"
#include "project/project_state.h"
#include "actions/user_actions.h"
#include "support/utf_text.h"
#include "project/values.h"

namespace hostsim::cli {

namespace {

struct NewOptions {
    std::string file;
    std::string size = "1920x1080";
    std::string layerName;
    std::string sourceName = "Solid 1";
    std::string effectName = "Spanlet";
    std::string fps = "30";
    std::string duration = "150";
    int startFrame = 0;
    bool force = false;
    bool quiet = false;
    OverwritePolicy overwrite = OverwritePolicy::Default;
};

struct SetOptions {
    std::string file;
    std::vector<std::string> assignments;
    ReportOptions report;
    std::string at;
};

struct ShowOptions {
    std::string file;
    bool json = false;
};

void printNotes(const LoadNotes& notes, const std::string& file) {
    for (const std::string& line : describeLoadNotes(notes, file)) {
        std::cerr << "spanlet-host: note: " << printable(line) << "\n";
    }
}

void runNew(const std::string& modulePath, const NewOptions& o) {
    ProjectSettings s;
    parseSize(o.size, &s.width, &s.height);
    s.layerName = o.layerName;
    s.sourceName = o.sourceName;
    s.effectName = o.effectName;
    s.timeline.rate = parseFrameRate(o.fps);
    s.timeline.durationFrames = parseDuration(o.duration, s.timeline.rate);
    s.timeline.startFrame = o.startFrame;
    checkTimeline(s.timeline, "new");
    for (auto [option, text] : {std::pair{"--layer-name", &s.layerName}, std::pair{"--source-name", &s.sourceName},
                                std::pair{"--effect-name", &s.effectName}}) {
        if (validUtf8(*text) != *text) {
            throw Error(std::string(option) + " \"" + validUtf8(*text) + "\" is not valid UTF-8 text");
        }
    }
    requireFile(o.file, "project");
    const bool replace = (o.force || o.overwrite == OverwritePolicy::Always) && o.overwrite != OverwritePolicy::Never;
    std::error_code ec;
    const bool exists = std::filesystem::exists(o.file, ec);
    if (!replace && exists) {
        throw Error("'" + o.file + "' already exists; pass -y/--overwrite (or --force) to replace it");
    }
    auto host = startHost(modulePath);
    host->project() = newProject(host->controls(), s);
    // The host sends the interface update once the effect is applied.
    openEffect(*host);
    if (!replace) {
        // Exclusive, so of two racing news one fails instead of both reporting success.
        if (!saveNewProject(o.file, host->project(), host->controls())) {
            throw Error("'" + o.file + "' already exists; pass -y/--overwrite (or --force) to replace it");
        }
    } else {
        std::optional<ProjectLock> lock;
        if (exists) lock.emplace(o.file, LockMode::Exclusive);
        saveProject(o.file, host->project(), host->controls());
    }
    if (o.quiet) return;
    std::cout << "created " << o.file << ": layer " << s.width << "x" << s.height << ", effect \"" << s.effectName
              << "\" with " << host->controls().size() << " controls at their defaults; " << s.timeline.durationFrames
              << " frames (" << s.timeline.startFrame << "-" << s.timeline.startFrame + s.timeline.durationFrames - 1
              << ") at " << formatFrameRate(s.timeline.rate) << " fps\n";
}

void printLines(const std::vector<std::string>& lines, std::ostream& out, const char* prefix = "") {
    for (const std::string& line : lines) out << prefix << printable(line) << "\n";
}

void runSet(const std::string& modulePath, const SetOptions& o) {
    auto host = startHost(modulePath);
    ProjectLock lock(o.file, LockMode::Exclusive);  // held until the save: no other change is lost
    LoadNotes notes;
    host->project() = loadProject(o.file, host->controls(), &notes);
    printNotes(notes, o.file);
    // The host sends the interface update when it opens a project.
    openEffect(*host);
    const Project before = host->project();
    std::vector<std::string> setNotes;
    std::optional<int> at;
    if (!o.at.empty()) at = frameInComposition(o.at, host->project().comp.timeline);
    setControls(*host, o.assignments, &setNotes, at);
    saveProject(o.file, host->project(), host->controls());
    reportEdit(o.report, o.file, before, host->project(), host->controls(), setNotes);
}

void runShow(const std::string& modulePath, const ShowOptions& o) {
    auto host = startHost(modulePath);
    LoadNotes notes;
    Project project = [&] {
        ProjectLock lock(o.file, LockMode::Shared);
        return loadProject(o.file, host->controls(), &notes);
    }();
    const Layer& layer = effectLayer(project);
    const EffectInstance& effect = effectInstance(project);
    std::vector<std::string> expressionNotes;
    const EffectInstance seen = evaluatedEffect(project, host->controls(), &expressionNotes);
    auto stateOf = [&](const Control& c) {
        auto it = effect.states.find(c.id);
        return it != effect.states.end() ? it->second : ControlState{};
    };
    if (o.json) {
        std::cout << projectStateJson(project, host->controls(), notes).dump(2) << "\n";
        return;
    }
    printNotes(notes, o.file);
    printLines(expressionNotes, std::cerr, "spanlet-host: note: ");
    const Timeline& t = project.comp.timeline;
    std::cout << "composition " << t.durationFrames << " frames, " << t.startFrame << "-"
              << t.startFrame + t.durationFrames - 1 << " at " << formatFrameRate(t.rate) << " fps ("
              << formatTimecode(t.startFrame + t.durationFrames, t) << ")\n";
    // Names, expressions and undo steps come from the file: control characters are shown escaped.
    std::cout << "layer \"" << printable(layer.name) << "\" (source \"" << printable(layer.sourceName) << "\") "
              << layer.width << "x" << layer.height << ", effect \"" << printable(effect.name) << "\"\n";
    // A slider without decimals draws the whole part of a fraction a file holds: show both.
    auto shownValue = [&](const Control& c) {
        const ControlValue v = currentValue(c, effect);
        std::string text = formatValue(c, v);
        if (c.type == ControlType::Float && c.def.u.fs_d.precision == 0 && v.number != std::trunc(v.number)) {
            text += " (" + formatNumber(std::trunc(v.number)) + " drawn)";
        }
        return text;
    };
    // Columns as wide as the longest path and value, so long ones do not push the rest out of line.
    int pathWidth = 40, valueWidth = 16;
    for (const Control& c : host->controls()) {
        pathWidth = std::max(pathWidth, int(c.path.size()));
        if (holdsValue(c.type)) valueWidth = std::max(valueWidth, int(shownValue(c).size()));
    }
    auto printKeys = [&](const std::vector<Keyframe>& keys, const std::function<std::string(const ControlValue&)>& text) {
        for (const Keyframe& k : keys) {
            std::string shape = k.in == k.out ? interpolationName(k.in)
                                              : std::string(interpolationName(k.in)) + " in, " + interpolationName(k.out) + " out";
            if (k.in == Interpolation::Bezier)
                shape += ", ease in " + formatNumber(k.easeIn.speed) + "," + formatNumber(k.easeIn.influence) + "%";
            if (k.out == Interpolation::Bezier)
                shape += ", ease out " + formatNumber(k.easeOut.speed) + "," + formatNumber(k.easeOut.influence) + "%";
            std::printf("      key %d (%s): %s %s\n", k.frame, formatTimecode(k.frame, t).c_str(), text(k.value).c_str(),
                        shape.c_str());
        }
    };
    for (const Control& c : host->controls()) {
        std::string value, state;
        const ControlState st = stateOf(c);
        const std::vector<Keyframe>* keys = controlKeys(c, effect);
        if (keys) {
            value = std::to_string(keys->size()) + (keys->size() == 1 ? " key" : " keys");
            state = "animated";
        } else if (holdsValue(c.type)) {
            const ControlValue v = currentValue(c, effect);
            value = shownValue(c);
            state = v == defaultValue(c, layer.width, layer.height) ? "default" : "changed";
        }
        if (st.hidden) state += state.empty() ? "hidden" : ", hidden";
        std::printf("  %2d  %-*s %-*s %s\n", c.index, pathWidth, c.path.c_str(), valueWidth, value.c_str(), state.c_str());
        if (keys) printKeys(*keys, [&](const ControlValue& v) { return settableValue(c, v); });
        if (st.expression) {
            const ControlValue now = currentValue(c, seen);
            std::printf("      expression %s -> %s\n", printable(*st.expression).c_str(), formatValue(c, now).c_str());
        }
        if (c.type == ControlType::Float && st.range) {
            std::printf("      valid range %s to %s, slider %s to %s\n", formatNumber(st.range->validMin).c_str(),
                        formatNumber(st.range->validMax).c_str(), formatNumber(st.range->sliderMin).c_str(),
                        formatNumber(st.range->sliderMax).c_str());
        }
    }
    std::cout << "layers, top first:\n";
    int nameWidth = 40;
    for (const Layer& l : project.comp.layers) nameWidth = std::max(nameWidth, int(printable(displayName(l)).size()) + 2);
    for (std::size_t i = 0; i < project.comp.layers.size(); ++i) {
        const Layer& l = project.comp.layers[i];
        std::printf("  %2zu  %-*s %-5s at %s,%s\n", i + 1, nameWidth, ("\"" + printable(displayName(l)) + "\"").c_str(), kindName(l.kind),
                    formatNumber(l.position.x).c_str(), formatNumber(l.position.y).c_str());
        printKeys(l.positionKeys, [](const ControlValue& v) { return formatNumber(v.point.x) + "," + formatNumber(v.point.y); });
    }
    std::cout << "undo steps, oldest first:" << (project.undo.empty() ? " none" : "") << "\n";
    for (const UndoGroup& g : project.undo) std::cout << "  \"" << printable(g.name) << "\"\n";
}

}  // namespace

void addProjectCommands(CLI::App& app, const std::string& modulePath) {
    auto n = std::make_shared<NewOptions>();
    auto* cmdNew = app.add_subcommand("new", "make a project with every control at its default");
    cmdNew->footer("Example:\n  spanlet-host new curve.json --size 1280x720 --layer-name Curve");
    cmdNew->add_option("FILE", n->file, "the project file to write")->required();
    cmdNew->add_option("--size", n->size, "layer size WxH")->capture_default_str()->type_name("WxH");
    cmdNew->add_option("--layer-name", n->layerName, "the layer's name (empty: never named)")->type_name("NAME");
    cmdNew->add_option("--source-name", n->sourceName, "the layer's source name")->capture_default_str()->type_name("NAME");
    cmdNew->add_option("--effect-name", n->effectName, "the effect instance's name")->capture_default_str()->type_name("NAME");
    cmdNew->add_option("--fps", n->fps, "the composition's frame rate: 24, 25, 30, 30000/1001 (or 29.97), 60 ...")
        ->capture_default_str()
        ->type_name("RATE");
    cmdNew->add_option("--duration", n->duration, "the composition's length: FRAMES, or SECONDS with s (5s)")
        ->capture_default_str()
        ->type_name("FRAMES|SECONDSs");
    cmdNew->add_option("--start-frame", n->startFrame, "the number of the composition's first frame")
        ->capture_default_str()
        ->type_name("N");
    cmdNew->add_flag("--force", n->force, "replace FILE when it exists (as -y)");
    addOverwriteFlags(*cmdNew, &n->overwrite);
    cmdNew->add_flag("--quiet,-q", n->quiet, "print nothing but errors");
    cmdNew->callback([&modulePath, n] { runNew(modulePath, *n); });

    auto s = std::make_shared<SetOptions>();
    auto* cmdSet = app.add_subcommand(
        "set", "change control values as a user would (the module is told of supervised ones and the interface "
               "update follows each); on any error the file stays as it was");
    cmdSet->footer("Example:\n  spanlet-host set curve.json Mode=Arc \"Line Width=6\" Start=25%,50% \"Style/Color=#22D3EE\"");
    cmdSet->add_option("FILE", s->file, "the project file")->required();
    cmdSet->add_option("ASSIGNMENTS", s->assignments,
                       "NAME=VALUE or NAME@TIME=VALUE, NAME a control's path or a unique end of it")
        ->required();
    addReportFlags(*cmdSet, &s->report);
    cmdSet->add_option("--at", s->at, "set the values at TIME: a key there on an animated control");
    cmdSet->callback([&modulePath, s] { runSet(modulePath, *s); });

    auto w = std::make_shared<ShowOptions>();
    auto* cmdShow = app.add_subcommand(
        "show", "each control's path, value and state, the layers and the undo steps, as saved in FILE");
    cmdShow->footer("Example:\n  spanlet-host show curve.json --json");
    cmdShow->add_option("FILE", w->file, "the project file")->required();
    cmdShow->add_flag("--json", w->json, "one JSON object instead of text");
    cmdShow->callback([&modulePath, w] { runShow(modulePath, *w); });
}

}  // namespace hostsim::cli
