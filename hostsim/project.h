// The small project the host holds: one composition, one layer, one effect instance and its values.
#pragma once

#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "controls.h"
#include "values.h"

namespace hostsim {

// The format this host writes; files with a newer one are refused, not guessed at.
constexpr int kProjectFormat = 1;

struct EffectInstance {
    std::string name = "Spanlet";
    std::string matchName;
    // Keyed by disk id, one entry per control that holds a value.
    std::map<A_long, ControlValue> values;
    // Entries of the file whose ids the module does not register, kept as read and written back.
    std::vector<nlohmann::json> unknownControls;
};

struct Layer {
    std::string name;  // empty: the user never named it
    std::string sourceName = "Solid 1";
    int width = 1920;
    int height = 1080;
    std::vector<EffectInstance> effects;
};

struct Composition {
    std::string name = "Comp 1";
    int width = 1920;
    int height = 1080;
    // layers[0] carries the effect; layers the effect adds later (nulls) follow it.
    std::vector<Layer> layers;
};

struct Project {
    Composition comp;
};

struct ProjectSettings {
    int width = 1920;
    int height = 1080;
    std::string layerName;
    std::string sourceName = "Solid 1";
    std::string effectName = "Spanlet";
};

// A project with every control at its default; point defaults in pixels of the layer.
Project newProject(const std::vector<Control>& controls, const ProjectSettings& settings = {});

Layer& effectLayer(Project& project);
const Layer& effectLayer(const Project& project);
EffectInstance& effectInstance(Project& project);
const EffectInstance& effectInstance(const Project& project);

// What loading found besides the values it placed.
struct LoadNotes {
    std::vector<A_long> unknownIds;  // kept in the project and written back on save
    std::vector<A_long> missingIds;  // took their defaults
};

// Values are matched to controls by disk id, never by position. Throws Error naming the file and
// what was wrong: unreadable, not JSON, no or a newer "format", a value that does not fit.
Project projectFromJson(const nlohmann::json& json, const std::vector<Control>& controls, LoadNotes* notes,
                        const std::string& where);
nlohmann::json projectToJson(const Project& project, const std::vector<Control>& controls);
Project loadProject(const std::string& path, const std::vector<Control>& controls, LoadNotes* notes = nullptr);
// Written to a temporary file beside path and renamed over it, so a failure leaves path as it was.
void saveProject(const std::string& path, const Project& project, const std::vector<Control>& controls);

// Sets NAME=VALUE assignments as a user in the effect controls would: all or none.
void applyAssignments(Project& project, const std::vector<Control>& controls,
                      const std::vector<std::string>& assignments);

}  // namespace hostsim
