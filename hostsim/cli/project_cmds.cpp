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
#include "project/composition_change.h"
#include "project/project.h"
#include "files/project_lock.h"
#include "project/project_state.h"
#include "actions/user_actions.h"
#include "support/utf_text.h"
#include "project/values.h"
#include "support/count_text.h"

namespace hostsim::cli {

namespace {

// Adds new, set and show. new checks its words, starts the host for the module's controls, builds
// a project from them and saves it. set loads an existing project under a lock, changes the
// composition and then the controls, saves, and reports the difference from a copy taken before
// the change. show hands its file to runShow. Errors are thrown, so a failed step ends the command
// before the save that would follow it.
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

// Empty text means the option was not given; the texts are parsed in runSet and compositionChange,
// not by the parser.
struct SetOptions {
    std::string file;
    std::vector<std::string> assignments;
    ReportOptions report;
    std::string at;
    std::string fps, size, duration;  // the composition's, "" to keep
};

struct ShowOptions {
    std::string file;
    bool json = false;
};

// Written to stderr, so stdout stays free of them for a script that reads it.
void printNotes(const LoadNotes& notes, const std::string& file) {
    for (const std::string& line : describeLoadNotes(notes, file)) {
        std::cerr << "spanlet-host: note: " << printable(line) << "\n";
    }
}

// Everything that can be checked from the words and the file system comes before startHost, so a
// mistyped size or rate is reported without loading the module.
void runNew(const std::string& modulePath, const NewOptions& o) {
    ProjectSettings s;
    parseSize(o.size, &s.width, &s.height);
    s.layerName = o.layerName;
    s.sourceName = o.sourceName;
    s.effectName = o.effectName;
    s.timeline.rate = parseFrameRate(o.fps);
    // The rate must be parsed first, as a duration in seconds is turned into frames with it: 5s is
    // 150 frames at 30 fps and 120 at 24.
    s.timeline.durationFrames = parseDuration(o.duration, s.timeline.rate);
    s.timeline.startFrame = o.startFrame;
    checkTimeline(s.timeline, "new");
    // The pairs hold pointers into the settings, so the names that will be saved are the ones
    // checked.
    for (auto [option, text] : {std::pair{"--layer-name", &s.layerName}, std::pair{"--source-name", &s.sourceName},
                                std::pair{"--effect-name", &s.effectName}}) {
        // validUtf8 returns valid text unchanged, so any difference means bad bytes; the message
        // quotes its result rather than the raw text.
        if (validUtf8(*text) != *text) {
            throw Error(std::string(option) + " \"" + validUtf8(*text) + "\" is not valid UTF-8 text");
        }
    }
    requireFile(o.file, "project");
    // Never wins over --force: --force alone replaces, --force with Never does not, and Default
    // without --force does not.
    const bool replace = (o.force || o.overwrite == OverwritePolicy::Always) && o.overwrite != OverwritePolicy::Never;
    std::error_code ec;
    // With an error code, exists gives false instead of throwing when the path cannot be examined.
    const bool exists = std::filesystem::exists(o.file, ec);
    // An early refusal that spares starting the host; a file that appears after this point is
    // caught by saveNewProject below.
    if (!replace && exists) {
        throw Error("'" + o.file + "' already exists; pass -y/--overwrite (or --force) to replace it");
    }
    auto host = startHost(modulePath);
    // The controls come from the started module, and the project must be in the host before
    // openEffect works on it.
    host->project() = newProject(host->controls(), s);
    // The host sends the interface update once the effect is applied.
    openEffect(*host);
    if (!replace) {
        // Exclusive, so of two racing news one fails instead of both reporting success.
        if (!saveNewProject(o.file, host->project(), host->controls())) {
            throw Error("'" + o.file + "' already exists; pass -y/--overwrite (or --force) to replace it");
        }
    } else {
        // Optional because a lock is taken just when there was a file to replace; declared outside
        // the if so that it lasts through the save.
        std::optional<ProjectLock> lock;
        if (exists) lock.emplace(o.file, LockMode::Exclusive);
        saveProject(o.file, host->project(), host->controls());
    }
    if (o.quiet) return;
    // Reached after the save has succeeded. The range includes its last frame: start 0 with 150
    // frames prints as 0-149.
    std::cout << "created " << o.file << ": layer " << s.width << "x" << s.height << ", effect \"" << s.effectName
              << "\" with " << host->controls().size() << " controls at their defaults; "
              << countOf(s.timeline.durationFrames, "frame") << " (" << s.timeline.startFrame << "-" << s.timeline.startFrame + s.timeline.durationFrames - 1
              << ") at " << formatFrameRate(s.timeline.rate) << " fps\n";
}

// --fps, --size, --duration as the change they ask; checked before the project is opened.
CompositionChange compositionChange(const SetOptions& o) {
    // A part whose option is empty is left unset, which keeps what the project has.
    CompositionChange change;
    if (!o.fps.empty()) change.rate = parseFrameRate(o.fps);
    if (!o.size.empty()) {
        int w, h;
        parseSize(o.size, &w, &h);
        change.size = std::pair{w, h};
    }
    // Kept as text because 2s is 48 frames at 24 fps but 60 at 30, and the project's rate is not
    // known yet.
    change.duration = o.duration;
    // A duration in frames is checked now; in seconds it needs the rate the project has.
    if (!o.duration.empty() && o.duration.back() != 's') parseDuration(o.duration, FrameRate{});
    return change;
}

// What changed of the composition, as set reports its changes ("frame rate: 30 -> 24 fps").
std::vector<std::string> compositionLines(const Project& before, const Project& after) {
    // Stays empty when rate, duration and size are all the same, and runSet then reports no
    // composition entry.
    std::vector<std::string> lines;
    const Timeline &a = before.comp.timeline, &b = after.comp.timeline;
    if (!(a.rate == b.rate)) lines.push_back("frame rate: " + formatFrameRate(a.rate) + " -> " + formatFrameRate(b.rate) + " fps");
    if (a.durationFrames != b.durationFrames) {
        // The time in brackets is that of the frame after the last, so with start 0 it reads as
        // the length: 48 frames at 24 fps end at two seconds.
        lines.push_back("duration: " + countOf(a.durationFrames, "frame") + " -> " + countOf(b.durationFrames, "frame") +
                        " (" + formatTimecode(b.startFrame + b.durationFrames, b) + ")");
    }
    // The size compared is that of the effect's layer, which --size changes along with the
    // composition's.
    const Layer &la = effectLayer(before), &lb = effectLayer(after);
    if (la.width != lb.width || la.height != lb.height) {
        lines.push_back("size: " + std::to_string(la.width) + "x" + std::to_string(la.height) + " -> " +
                        std::to_string(lb.width) + "x" + std::to_string(lb.height));
    }
    return lines;
}

// The order matters: lock, load, open, copy, composition, controls, save, report. An exception
// before the save leaves the file as it was, since the changes until then are made in the host's
// project.
void runSet(const std::string& modulePath, const SetOptions& o) {
    // Done before the host is started, so a bad --fps or --size fails early.
    const CompositionChange change = compositionChange(o);
    auto host = startHost(modulePath);
    ProjectLock lock(o.file, LockMode::Exclusive);  // held until the save: no other change is lost
    LoadNotes notes;
    host->project() = loadProject(o.file, host->controls(), &notes);
    printNotes(notes, o.file);
    // The host sends the interface update when it opens a project.
    openEffect(*host);
    // A full copy, taken after openEffect so that what opening the effect changes is not reported
    // as the user's edit.
    const Project before = host->project();
    // The composition first: times in the assignments and --at are of the new one.
    std::vector<std::string> setNotes = changeComposition(host->project(), change, host->controls());
    const Layer& layer = effectLayer(host->project());
    // A new size can bring new remarks about rendering, so they are gathered when --size was given
    // and join the other notes.
    if (change.size) {
        for (const std::string& n : renderNotes(host->controls(), effectInstance(host->project()), layer.width, layer.height, false))
            setNotes.push_back(n);
    }
    // Read against the changed timeline: with --fps 24 on a project of 30 fps, --at 1s means 24
    // frames in, not 30. Without --at it stays empty.
    std::optional<int> at;
    if (!o.at.empty()) at = frameInComposition(o.at, host->project().comp.timeline);
    // Given the host rather than the bare project, because the module has to be told of changes to
    // supervised controls.
    setControls(*host, o.assignments, &setNotes, at);
    saveProject(o.file, host->project(), host->controls());
    nlohmann::json extra = nlohmann::json::object();
    if (const auto lines = compositionLines(before, host->project()); !lines.empty()) extra["composition"] = lines;
    // Comes after the save, so a change that could not be written is never reported as made.
    reportEdit(o.report, o.file, before, host->project(), host->controls(), setNotes, extra);
}

}  // namespace

// Just describes the commands to the parser; the work happens in the callbacks during the parse.
// They share ownership of their options but hold modulePath by reference, so its string must live
// until then.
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
    cmdSet->footer("Examples:\n  spanlet-host set curve.json Mode=Arc \"Line Width=6\" Start=25%,50% \"Style/Color=#22D3EE\"\n"
                   "  spanlet-host set curve.json --fps 24 --size 1280x720 --duration 48   (keys keep their time in seconds)");
    cmdSet->add_option("FILE", s->file, "the project file")->required();
    cmdSet->add_option("ASSIGNMENTS", s->assignments,
                       "NAME=VALUE or NAME@TIME=VALUE, NAME a control's path or a unique end of it");
    addReportFlags(*cmdSet, &s->report);
    cmdSet->add_option("--at", s->at, "set the values at TIME: a key there on an animated control")->type_name("TIME");
    cmdSet->add_option("--fps", s->fps, "the composition's new frame rate (as new takes it); keys keep their time "
                       "in seconds, so their frame numbers change")->type_name("RATE");
    cmdSet->add_option("--size", s->size, "the composition's and the effect layer's new size; points keep their "
                       "place in layer pixels")->type_name("WxH");
    cmdSet->add_option("--duration", s->duration, "the composition's new length: FRAMES, or SECONDS with s (without "
                       "it, --fps keeps the length in seconds)")->type_name("FRAMES|SECONDSs");
    cmdSet->callback([&modulePath, s] {
        // ASSIGNMENTS is not marked required because --fps, --size or --duration alone is a valid
        // change. --at alone is not, as it gives a time but no value.
        if (s->assignments.empty() && s->fps.empty() && s->size.empty() && s->duration.empty()) {
            // A ValidationError is one of the parser's own errors, so main reports it as a usage
            // error with exit status 2 rather than as a failed edit with 1.
            throw CLI::ValidationError("set", "needs NAME=VALUE to change, or --fps, --size or --duration");
        }
        runSet(modulePath, *s);
    });

    auto w = std::make_shared<ShowOptions>();
    auto* cmdShow = app.add_subcommand(
        "show", "each control's path, value and state, the layers and the undo steps, as saved in FILE");
    cmdShow->footer("Example:\n  spanlet-host show curve.json --json");
    cmdShow->add_option("FILE", w->file, "the project file")->required();
    cmdShow->add_flag("--json", w->json, "one JSON object instead of text");
    cmdShow->callback([&modulePath, w] { runShow(modulePath, w->file, w->json); });
}

}  // namespace hostsim::cli
