// The project's JSON form for show --json and the preview server.
#include "project_state.h"

#include <string>

namespace hostsim {

using nlohmann::json;

namespace {

json layersJson(const Project& project) {
    // Starts as an explicit array because a default json is null, which is what a project without
    // layers would otherwise show.
    json layers = json::array();
    for (std::size_t i = 0; i < project.comp.layers.size(); ++i) {
        const Layer& l = project.comp.layers[i];
        // The index is 1-based, in the order of comp.layers.
        layers.push_back({{"index", i + 1},
                          {"name", l.name},
                          {"source", l.sourceName},
                          {"kind", kindName(l.kind)},
                          {"position", json::array({l.position.x, l.position.y})}});
    }
    return layers;
}

}  // namespace

json projectStateJson(const Project& project, const std::vector<Control>& controls, const LoadNotes& notes) {
    const Layer& layer = effectLayer(project);
    const EffectInstance& effect = effectInstance(project);
    json list = json::array();
    for (const Control& c : controls) {
        auto it = effect.values.find(c.id);
        // Null for a group or button, and also for a control the effect has no stored value for;
        // no default is filled in.
        json value = holdsValue(c.type) && it != effect.values.end() ? valueToJson(c, it->second) : json(nullptr);
        auto st = effect.states.find(c.id);
        // A control without a stored state gets the default one, so the lookup never adds an entry
        // to the effect.
        const ControlState state = st != effect.states.end() ? st->second : ControlState{};
        json entry = {{"index", c.index}, {"id", c.id},            {"type", typeName(c.type)}, {"path", c.path},
                      {"value", value},   {"hidden", state.hidden}, {"expression", nullptr}};
        if (state.expression) entry["expression"] = *state.expression;
        if (c.type == ControlType::Float) {
            // The limits come from floatRange, which also takes the effect instance, not straight
            // from the control's definition.
            const FloatRange r = floatRange(c, effect);
            entry["valid_min"] = r.validMin;
            entry["valid_max"] = r.validMax;
            entry["slider_min"] = r.sliderMin;
            entry["slider_max"] = r.sliderMax;
        }
        list.push_back(std::move(entry));
    }
    std::vector<std::string> undo;
    for (const UndoGroup& g : project.undo) undo.push_back(g.name);
    // nlohmann::json makes an object of a braced list only when every element is a pair starting
    // with a string; one element of another shape would turn the whole result into an array.
    return {{"layer",
             {{"name", layer.name}, {"source_name", layer.sourceName}, {"width", layer.width}, {"height", layer.height}}},
            {"effect", effect.name},
            {"controls", list},
            {"layers", layersJson(project)},
            {"undo", undo},
            {"unknown_ids", notes.unknownIds}};
}

}  // namespace hostsim
