// spanlet-host new, set and show: make a project, change values as a user would, look at them.
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>

#include "cli/commands.h"
#include "project.h"
#include "values.h"

namespace hostsim::cli {

namespace {

using nlohmann::json;

struct NewOptions {
    std::string file;
    std::string size = "1920x1080";
    std::string layerName;
    std::string sourceName = "Solid 1";
    std::string effectName = "Spanlet";
    bool force = false;
};

struct SetOptions {
    std::string file;
    std::vector<std::string> assignments;
};

struct ShowOptions {
    std::string file;
    bool json = false;
};

void printNotes(const LoadNotes& notes, const std::string& file) {
    auto list = [](const std::vector<A_long>& ids) {
        std::string text;
        for (A_long id : ids) text += (text.empty() ? "" : ", ") + std::to_string(id);
        return text;
    };
    if (!notes.unknownIds.empty()) {
        std::cerr << "spanlet-host: note: '" << file << "' holds control ids the module does not register ("
                  << list(notes.unknownIds) << "); they are kept as they are\n";
    }
    if (!notes.missingIds.empty()) {
        std::cerr << "spanlet-host: note: '" << file << "' has no value for control ids " << list(notes.missingIds)
                  << "; they take their defaults\n";
    }
}

void runNew(const std::string& modulePath, const NewOptions& o) {
    ProjectSettings s;
    parseSize(o.size, &s.width, &s.height);
    s.layerName = o.layerName;
    s.sourceName = o.sourceName;
    s.effectName = o.effectName;
    if (!o.force && std::filesystem::exists(o.file)) {
        throw Error("'" + o.file + "' already exists; pass --force to replace it");
    }
    auto host = startHost(modulePath);
    saveProject(o.file, newProject(host->controls(), s), host->controls());
    std::cout << "created " << o.file << ": layer " << s.width << "x" << s.height << ", effect \"" << s.effectName
              << "\" with " << host->controls().size() << " controls at their defaults\n";
}

void runSet(const std::string& modulePath, const SetOptions& o) {
    auto host = startHost(modulePath);
    LoadNotes notes;
    Project project = loadProject(o.file, host->controls(), &notes);
    printNotes(notes, o.file);
    Project before = project;
    applyAssignments(project, host->controls(), o.assignments);
    saveProject(o.file, project, host->controls());
    const EffectInstance& was = effectInstance(before);
    const EffectInstance& now = effectInstance(project);
    for (const Control& c : host->controls()) {
        auto a = was.values.find(c.id), b = now.values.find(c.id);
        if (b == now.values.end() || (a != was.values.end() && a->second == b->second)) continue;
        std::cout << c.path << ": " << (a != was.values.end() ? formatValue(c, a->second) : "") << " -> "
                  << formatValue(c, b->second) << "\n";
    }
}

void runShow(const std::string& modulePath, const ShowOptions& o) {
    auto host = startHost(modulePath);
    LoadNotes notes;
    Project project = loadProject(o.file, host->controls(), &notes);
    const Layer& layer = effectLayer(project);
    const EffectInstance& effect = effectInstance(project);
    if (o.json) {
        json controls = json::array();
        for (const Control& c : host->controls()) {
            auto it = effect.values.find(c.id);
            json value = holdsValue(c.type) && it != effect.values.end() ? valueToJson(c, it->second) : json(nullptr);
            controls.push_back({{"index", c.index}, {"id", c.id}, {"type", typeName(c.type)}, {"path", c.path},
                                {"value", value}});
        }
        json j = {{"layer",
                   {{"name", layer.name}, {"source_name", layer.sourceName}, {"width", layer.width},
                    {"height", layer.height}}},
                  {"effect", effect.name},
                  {"controls", controls},
                  {"unknown_ids", notes.unknownIds}};
        std::cout << j.dump(2) << "\n";
        return;
    }
    printNotes(notes, o.file);
    std::cout << "layer \"" << layer.name << "\" (source \"" << layer.sourceName << "\") " << layer.width << "x"
              << layer.height << ", effect \"" << effect.name << "\"\n";
    for (const Control& c : host->controls()) {
        std::string value, state;
        if (holdsValue(c.type)) {
            auto it = effect.values.find(c.id);
            ControlValue v = it != effect.values.end() ? it->second : defaultValue(c, layer.width, layer.height);
            value = formatValue(c, v);
            state = v == defaultValue(c, layer.width, layer.height) ? "default" : "changed";
        }
        std::printf("  %2d  %-40s %-16s %s\n", c.index, c.path.c_str(), value.c_str(), state.c_str());
    }
}

}  // namespace

void addProjectCommands(CLI::App& app, const std::string& modulePath) {
    auto n = std::make_shared<NewOptions>();
    auto* cmdNew = app.add_subcommand("new", "make a project with every control at its default");
    cmdNew->add_option("FILE", n->file, "the project file to write")->required();
    cmdNew->add_option("--size", n->size, "layer size WxH")->capture_default_str();
    cmdNew->add_option("--layer-name", n->layerName, "the layer's name (empty: never named)");
    cmdNew->add_option("--source-name", n->sourceName, "the layer's source name")->capture_default_str();
    cmdNew->add_option("--effect-name", n->effectName, "the effect instance's name")->capture_default_str();
    cmdNew->add_flag("--force", n->force, "replace FILE when it exists");
    cmdNew->callback([&modulePath, n] { runNew(modulePath, *n); });

    auto s = std::make_shared<SetOptions>();
    auto* cmdSet = app.add_subcommand("set", "change control values; on any error the file stays as it was");
    cmdSet->add_option("FILE", s->file, "the project file")->required();
    cmdSet->add_option("ASSIGNMENTS", s->assignments, "NAME=VALUE, NAME a control's path or a unique end of it")
        ->required();
    cmdSet->callback([&modulePath, s] { runSet(modulePath, *s); });

    auto w = std::make_shared<ShowOptions>();
    auto* cmdShow = app.add_subcommand("show", "each control's path, value and state");
    cmdShow->add_option("FILE", w->file, "the project file")->required();
    cmdShow->add_flag("--json", w->json, "one JSON object instead of text");
    cmdShow->callback([&modulePath, w] { runShow(modulePath, *w); });
}

}  // namespace hostsim::cli
