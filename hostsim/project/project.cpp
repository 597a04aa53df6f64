// The project model: a new project, finding layers and the effect, current values and ranges.
#include "project/project.h"

#include <algorithm>
#include <climits>

#include "support/error.h"

namespace hostsim {

// Builds a composition with a single layer of the same size, carrying a single effect instance.
// The effect is filled before it is moved into the layer, and the layer before it is moved into
// the composition.
Project newProject(const std::vector<Control>& controls, const ProjectSettings& s) {
    Project p;
    p.comp.width = s.width;
    p.comp.height = s.height;
    p.comp.timeline = s.timeline;
    Layer layer;
    layer.duration = timelineDuration(s.timeline);
    layer.name = s.layerName;
    layer.sourceName = s.sourceName;
    layer.width = s.width;
    layer.height = s.height;
    EffectInstance e;
    e.name = s.effectName;
    for (const Control& c : controls) {
        // The layer's size is passed in because defaults may depend on it, so width and height
        // must be set by now.
        if (holdsValue(c.type)) e.values[c.id] = defaultValue(c, layer.width, layer.height);
    }
    layer.effects.push_back(std::move(e));
    p.comp.layers.push_back(std::move(layer));
    return p;
}

// The first layer in composition order with any effect wins. The result points into the project
// itself, so edits through it are edits to the project.
Layer* findEffectLayer(Project& p) {
    for (Layer& l : p.comp.layers) {
        if (!l.effects.empty()) return &l;
    }
    return nullptr;
}
// The search writes nothing, so casting const away only saves a second copy of the loop; the
// result is const again.
const Layer* findEffectLayer(const Project& p) { return findEffectLayer(const_cast<Project&>(p)); }

Layer& effectLayer(Project& p) {
    Layer* l = findEffectLayer(p);
    if (!l) throw Error("the project has no layer carrying the effect");
    return *l;
}
const Layer& effectLayer(const Project& p) { return effectLayer(const_cast<Project&>(p)); }
// at(0) finds an element because effectLayer returns only a layer whose effects are not empty, and
// throws otherwise.
EffectInstance& effectInstance(Project& p) { return effectLayer(p).effects.at(0); }
const EffectInstance& effectInstance(const Project& p) { return effectLayer(p).effects.at(0); }

Layer* findLayer(Project& p, int id) {
    for (Layer& l : p.comp.layers) {
        if (l.id == id) return &l;
    }
    return nullptr;
}
const Layer* findLayer(const Project& p, int id) { return findLayer(const_cast<Project&>(p), id); }

// One above the highest id, so gaps are not refilled: ids 1, 2 and 5 give 6, and no layers give 1.
// At INT_MAX adding one would overflow, so 0 is returned instead.
int nextLayerId(const Project& p) {
    int id = 0;
    for (const Layer& l : p.comp.layers) id = std::max(id, l.id);
    return id == INT_MAX ? 0 : id + 1;
}

const std::string& displayName(const Layer& layer) { return layer.name.empty() ? layer.sourceName : layer.name; }

const char* kindName(LayerKind kind) { return kind == LayerKind::Null ? "null" : "solid"; }

ControlValue currentValue(const Control& c, const EffectInstance& e) {
    auto it = e.values.find(c.id);
    return it != e.values.end() ? it->second : defaultValue(c, 1920, 1080);
}

// A range held in the control's state replaces all four bounds together. Otherwise they come from
// the slider member of the definition, so c must be a Float control.
FloatRange floatRange(const Control& c, const EffectInstance& e) {
    auto st = e.states.find(c.id);
    if (st != e.states.end() && st->second.range) return *st->second.range;
    const PF_FloatSliderDef& d = c.def.u.fs_d;
    return FloatRange{d.valid_min, d.valid_max, d.slider_min, d.slider_max};
}

// Null stands for both no entry and an empty list, so a non-null result meets valueAt's need for
// at least one key.
const std::vector<Keyframe>* controlKeys(const Control& c, const EffectInstance& e) {
    auto it = e.keys.find(c.id);
    return it != e.keys.end() && !it->second.empty() ? &it->second : nullptr;
}

A_FloatPoint positionAt(const Layer& layer, const Timeline& timeline, int frame) {
    if (layer.positionKeys.empty()) return layer.position;
    return valueAt(layer.positionKeys, ControlType::Point, frame, framesPerSecond(timeline.rate)).point;
}

// Works on a copy, leaving the shared control definition as it was.
Control currentControl(const Control& c, const EffectInstance& e) {
    Control now = c;
    if (c.type == ControlType::Float) {
        const FloatRange r = floatRange(c, e);
        now.def.u.fs_d.valid_min = r.validMin;
        now.def.u.fs_d.valid_max = r.validMax;
        now.def.u.fs_d.slider_min = r.sliderMin;
        now.def.u.fs_d.slider_max = r.sliderMax;
    }
    return now;
}

// All or nothing: the assignments go into a copy of the effect, which replaces the original only
// after the last one parsed. A throw midway leaves the project as it was.
void applyAssignments(Project& project, const std::vector<Control>& controls,
                      const std::vector<std::string>& assignments) {
    EffectInstance changed = effectInstance(project);
    for (const std::string& text : assignments) {
        auto [name, value] = splitAssignment(text);
        const Control& c = resolveControl(controls, name);
        const Layer& layer = effectLayer(project);
        // Parsed against the range in changed, not the control's original one. If a control is
        // named twice, the later value stands.
        changed.values[c.id] = parseValue(currentControl(c, changed), value, layer.width, layer.height);
    }
    effectInstance(project) = std::move(changed);
}

}  // namespace hostsim
