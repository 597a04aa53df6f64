// The project's JSON form for show --json and the preview server.
#include "project/project_state.h"

#include <string>

#include "project/keyframe_file.h"

namespace hostsim {

using nlohmann::json;

namespace {

// Builds JSON views from project data without changing it. projectStateJson describes the open
// project: it walks the registered controls, looks up what the effect stores for each one by id,
// and adds the timeline, the layers, the names of the undo and redo steps and the unknown ids from
// loading. controlDefinitionJson reads a control's registered definition instead, so it needs no
// project and shows defaults rather than stored values. Layer indexes in the output count from 1
// in the order of the composition's list.
json layersJson(const Project& project) {
    json layers = json::array();
    for (std::size_t i = 0; i < project.comp.layers.size(); ++i) {
        const Layer& l = project.comp.layers[i];
        layers.push_back({{"index", i + 1},
                          {"name", l.name},
                          {"source", l.sourceName},
                          {"kind", kindName(l.kind)},
                          {"position", json::array({l.position.x, l.position.y})},
                          {"position_keys", keysToJson(l.positionKeys, [](const ControlValue& v) {
                               // A key's value is written as one "x,y" text, unlike the layer's
                               // own position above, which is an array of two numbers.
                               return formatNumber(v.point.x) + "," + formatNumber(v.point.y);
                           })}});
    }
    return layers;
}

}  // namespace

// The controls list decides which entries appear and in what order; the effect's maps are only
// searched by id. A control with nothing stored therefore still gets a full entry.
json projectStateJson(const Project& project, const std::vector<Control>& controls, const LoadNotes& notes) {
    const Layer& layer = effectLayer(project);
    const EffectInstance& effect = effectInstance(project);
    json list = json::array();
    for (const Control& c : controls) {
        auto it = effect.values.find(c.id);
        // Null covers two cases: a type that holds no value, and a control whose id has no stored
        // value. The lookup uses find because the effect is const and reading must not add
        // entries.
        json value = holdsValue(c.type) && it != effect.values.end() ? valueToJson(c, it->second) : json(nullptr);
        auto st = effect.states.find(c.id);
        // A control without a stored state is shown with the defaults of ControlState.
        const ControlState state = st != effect.states.end() ? st->second : ControlState{};
        json entry = {{"index", c.index}, {"id", c.id},            {"type", typeName(c.type)}, {"path", c.path},
                      {"value", value},   {"hidden", state.hidden}, {"expression", nullptr}};
        // The key is present from the start as null, so a reader finds it whether or not an
        // expression is set.
        if (state.expression) entry["expression"] = *state.expression;
        const std::vector<Keyframe>* keys = controlKeys(c, effect);
        entry["keys"] = keys ? keysToJson(*keys, [&](const ControlValue& v) { return settableValue(c, v); }) : json::array();
        if (c.type == ControlType::Float) {
            // These ranges are worked out from the control together with the effect, while
            // controlDefinitionJson gives the ones in the registered definition.
            const FloatRange r = floatRange(c, effect);
            entry["valid_min"] = r.validMin;
            entry["valid_max"] = r.validMax;
            entry["slider_min"] = r.sliderMin;
            entry["slider_max"] = r.sliderMax;
        }
        list.push_back(std::move(entry));
    }
    // Both lists keep the journal's order, so the last name in each is the step undoLast or
    // redoLast takes next.
    std::vector<std::string> undo, redo;
    for (const UndoGroup& g : project.undo) undo.push_back(g.name);
    for (const UndoGroup& g : project.redo) redo.push_back(g.name);
    const Timeline& t = project.comp.timeline;
    // end_frame is the last frame inside the composition, not the one after it: start 10 with a
    // duration of 5 gives 14.
    return {{"composition",
             {{"frame_rate", formatFrameRate(t.rate)},
              {"fps", framesPerSecond(t.rate)},
              {"duration_frames", t.durationFrames},
              {"start_frame", t.startFrame},
              {"end_frame", t.startFrame + t.durationFrames - 1}}},
            {"layer",
             {{"name", layer.name}, {"source_name", layer.sourceName}, {"width", layer.width}, {"height", layer.height}}},
            {"effect", effect.name},
            {"controls", list},
            {"layers", layersJson(project)},
            {"undo", undo},
            {"redo", redo},
            {"unknown_ids", notes.unknownIds}};
}

json controlDefinitionJson(const Control& c) {
    const PF_ParamDef& d = c.def;
    json j = {{"index", c.index}, {"id", c.id}, {"type", typeName(c.type)}, {"name", c.name},
              {"path", c.path},   {"flags", d.flags}};
    // The definition's values sit in a union, so each case may read only the member that belongs
    // to its type.
    switch (c.type) {
        case ControlType::Float:
            j["valid_min"] = d.u.fs_d.valid_min;
            j["valid_max"] = d.u.fs_d.valid_max;
            j["slider_min"] = d.u.fs_d.slider_min;
            j["slider_max"] = d.u.fs_d.slider_max;
            j["default"] = d.u.fs_d.dephault;
            j["precision"] = d.u.fs_d.precision;
            j["percent"] = (d.u.fs_d.display_flags & PF_ValueDisplayFlag_PERCENT) != 0;
            break;
        case ControlType::Popup:
            j["choices"] = c.choices;
            j["num_choices"] = d.u.pd.num_choices;
            j["default"] = d.u.pd.dephault;
            break;
        case ControlType::Checkbox:
            j["default"] = d.u.bd.dephault != 0;
            j["text"] = c.label;
            break;
        case ControlType::Color: {
            const PF_Pixel& p = d.u.cd.dephault;
            j["default"] = json::array({p.alpha, p.red, p.green, p.blue});
            break;
        }
        case ControlType::Point:
            // Point defaults are 16.16 fixed point; dividing by a floating-point 65536 keeps the
            // fraction, so a raw 98304 becomes 1.5.
            j["default"] = json::array({d.u.td.x_dephault / 65536.0, d.u.td.y_dephault / 65536.0});
            break;
        case ControlType::Button:
            j["label"] = c.label;
            break;
        // Other types have only the common keys set above.
        default:
            break;
    }
    return j;
}

}  // namespace hostsim
