// The project file: JSON with a format version, values keyed by disk id, unknown ids kept.
#include "project.h"

#include <fstream>
#include <set>

#include "atomic_file.h"
#include "error.h"

namespace hostsim {

namespace {

using nlohmann::json;

const json& field(const json& j, const char* key, const std::string& where, const char* expected) {
    if (!j.is_object() || !j.contains(key)) {
        throw Error(where + ": \"" + key + "\" is missing (expected " + expected + ")");
    }
    return j.at(key);
}

std::string textField(const json& j, const char* key, const std::string& where, const std::string& fallback) {
    if (!j.contains(key)) return fallback;
    if (!j.at(key).is_string()) throw Error(where + ": \"" + key + "\" is " + j.at(key).dump() + " (expected a string)");
    return j.at(key).get<std::string>();
}

int sizeField(const json& j, const char* key, const std::string& where) {
    const json& v = field(j, key, where, "a whole number of pixels 1 to 30000");
    if (!v.is_number_integer() || v.get<long long>() < 1 || v.get<long long>() > 30000) {
        throw Error(where + ": \"" + key + "\" is " + v.dump() + " (expected a whole number of pixels 1 to 30000)");
    }
    return v.get<int>();
}

EffectInstance effectFromJson(const json& j, const std::vector<Control>& controls, const Layer& layer,
                              LoadNotes* notes, const std::string& where) {
    EffectInstance e;
    e.name = textField(j, "name", where, "Spanlet");
    e.matchName = textField(j, "match_name", where, "");
    const json& list = field(j, "controls", where, "an array of {\"id\", \"value\"}");
    if (!list.is_array()) throw Error(where + ": \"controls\" is not an array of {\"id\", \"value\"}");
    std::set<A_long> seen;
    for (const json& entry : list) {
        if (!entry.is_object() || !entry.contains("id") || !entry.at("id").is_number_integer()) {
            throw Error(where + ": control entry " + entry.dump() + " has no integer \"id\"");
        }
        A_long id = entry.at("id").get<A_long>();
        if (!seen.insert(id).second) throw Error(where + ": control id " + std::to_string(id) + " appears twice");
        const Control* c = findControlById(controls, id);
        if (!c) {
            e.unknownControls.push_back(entry);
            if (notes) notes->unknownIds.push_back(id);
            continue;
        }
        if (!holdsValue(c->type)) continue;
        std::string context = where + ": control id " + std::to_string(id) + " (" + c->path + ")";
        if (!entry.contains("value")) throw Error(context + " has no \"value\"");
        e.values[id] = valueFromFile(*c, entry.at("value"), context);
    }
    for (const Control& c : controls) {
        if (!holdsValue(c.type) || e.values.count(c.id)) continue;
        e.values[c.id] = defaultValue(c, layer.width, layer.height);
        if (notes) notes->missingIds.push_back(c.id);
    }
    return e;
}

}  // namespace

Project newProject(const std::vector<Control>& controls, const ProjectSettings& s) {
    Project p;
    p.comp.width = s.width;
    p.comp.height = s.height;
    Layer layer;
    layer.name = s.layerName;
    layer.sourceName = s.sourceName;
    layer.width = s.width;
    layer.height = s.height;
    EffectInstance e;
    e.name = s.effectName;
    for (const Control& c : controls) {
        if (holdsValue(c.type)) e.values[c.id] = defaultValue(c, layer.width, layer.height);
    }
    layer.effects.push_back(std::move(e));
    p.comp.layers.push_back(std::move(layer));
    return p;
}

Layer& effectLayer(Project& p) { return p.comp.layers.at(0); }
const Layer& effectLayer(const Project& p) { return p.comp.layers.at(0); }
EffectInstance& effectInstance(Project& p) { return effectLayer(p).effects.at(0); }
const EffectInstance& effectInstance(const Project& p) { return effectLayer(p).effects.at(0); }

Project projectFromJson(const json& j, const std::vector<Control>& controls, LoadNotes* notes,
                        const std::string& where) {
    if (!j.is_object()) throw Error(where + ": not a project (expected a JSON object)");
    const json& format = field(j, "format", where, "the format number");
    if (!format.is_number_integer() || format.get<long long>() < 1) {
        throw Error(where + ": \"format\" is " + format.dump() + " (expected the format number " +
                    std::to_string(kProjectFormat) + ")");
    }
    if (format.get<long long>() > kProjectFormat) {
        throw Error(where + ": format " + format.dump() + " is newer than this host reads (" +
                    std::to_string(kProjectFormat) + "); use a newer spanlet-host");
    }
    const json& comp = field(j, "composition", where, "an object");
    Project p;
    p.comp.name = textField(comp, "name", where, "Comp 1");
    p.comp.width = sizeField(comp, "width", where + " composition");
    p.comp.height = sizeField(comp, "height", where + " composition");
    const json& layers = field(comp, "layers", where, "an array with the effect's layer first");
    if (!layers.is_array() || layers.empty()) throw Error(where + ": \"layers\" must hold the effect's layer");
    for (std::size_t i = 0; i < layers.size(); ++i) {
        std::string at = where + " layer " + std::to_string(i + 1);
        Layer layer;
        layer.name = textField(layers[i], "name", at, "");
        layer.sourceName = textField(layers[i], "source_name", at, "Solid 1");
        layer.width = sizeField(layers[i], "width", at);
        layer.height = sizeField(layers[i], "height", at);
        if (layers[i].contains("effects")) {
            const json& effects = layers[i].at("effects");
            if (!effects.is_array()) throw Error(at + ": \"effects\" is not an array");
            for (const json& e : effects) layer.effects.push_back(effectFromJson(e, controls, layer, notes, at));
        }
        p.comp.layers.push_back(std::move(layer));
    }
    if (p.comp.layers[0].effects.size() != 1) {
        throw Error(where + ": the first layer must carry exactly one effect, it carries " +
                    std::to_string(p.comp.layers[0].effects.size()));
    }
    return p;
}

json projectToJson(const Project& p, const std::vector<Control>& controls) {
    json layers = json::array();
    for (const Layer& layer : p.comp.layers) {
        json effects = json::array();
        for (const EffectInstance& e : layer.effects) {
            json list = json::array();
            for (const Control& c : controls) {
                auto it = e.values.find(c.id);
                if (!holdsValue(c.type) || it == e.values.end()) continue;
                list.push_back({{"id", c.id}, {"path", c.path}, {"value", valueToFile(c, it->second)}});
            }
            for (const json& kept : e.unknownControls) list.push_back(kept);
            effects.push_back({{"name", e.name}, {"match_name", e.matchName}, {"controls", list}});
        }
        layers.push_back({{"name", layer.name},
                          {"source_name", layer.sourceName},
                          {"width", layer.width},
                          {"height", layer.height},
                          {"effects", effects}});
    }
    return {{"format", kProjectFormat},
            {"composition", {{"name", p.comp.name}, {"width", p.comp.width}, {"height", p.comp.height}, {"layers", layers}}}};
}

Project loadProject(const std::string& path, const std::vector<Control>& controls, LoadNotes* notes) {
    std::ifstream in(path);
    if (!in) throw Error("cannot read project '" + path + "': no such file or not readable");
    json j;
    try {
        j = json::parse(in);
    } catch (const json::exception& e) {
        throw Error("project '" + path + "' is not valid JSON (" + e.what() + ")");
    }
    return projectFromJson(j, controls, notes, "project '" + path + "'");
}

void saveProject(const std::string& path, const Project& p, const std::vector<Control>& controls) {
    writeTextAtomically(path, projectToJson(p, controls).dump(2) + "\n");
}

void applyAssignments(Project& project, const std::vector<Control>& controls,
                      const std::vector<std::string>& assignments) {
    EffectInstance changed = effectInstance(project);
    for (const std::string& text : assignments) {
        auto [name, value] = splitAssignment(text);
        const Control& c = resolveControl(controls, name);
        changed.values[c.id] = parseValue(c, value);
    }
    effectInstance(project) = std::move(changed);
}

}  // namespace hostsim
