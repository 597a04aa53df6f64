// Undo steps of the host's own: the difference of two projects as forms before and after, read,
// written, undone and redone.
#include "project/undo_forms.h"

#include <algorithm>
#include <climits>
#include <unordered_set>

#include "project/file_forms.h"
#include "project/undo.h"
#include "support/error.h"
#include "support/json_text.h"

namespace hostsim {

namespace {

using nlohmann::json;

// Records, checks and applies undo steps that hold the JSON form of a control, a layer or the
// layer order on both sides of the step. differenceStep creates such a step from two projects,
// formChangeToJson and formChangeFromJson carry its changes through the project file, and
// applyForms sets one side or the other for undoing or redoing. Applying compares the project with
// the side it is leaving and works on a copy, so a failure leaves the project untouched. A null
// layer form means the layer does not exist on that side.
json layerEntry(const Project& p, int id, const std::vector<Control>& controls) {
    const Layer* layer = findLayer(p, id);
    return layer ? layerForm(*layer, controls) : json(nullptr);
}

// The place in the list is the layer's place in the composition, so comparing two of these arrays
// shows a move, an addition or a removal.
json layerOrder(const Project& p) {
    json ids = json::array();
    for (const Layer& l : p.comp.layers) ids.push_back(l.id);
    return ids;
}

// What a user calls the stream, for a message: a control's path, a layer's name.
std::string streamName(const UndoChange& c, const std::vector<Control>& controls) {
    if (c.kind == ChangeKind::ControlForm) {
        const Control* control = findControlById(controls, c.target.control);
        return control ? control->path : "control id " + std::to_string(c.target.control);
    }
    if (c.kind == ChangeKind::LayerOrder) return "the order of the layers";
    // The earlier form is tried first. A layer the step added has null there, so its name comes
    // from the later form; a layer without a name of its own is called by its source's name.
    for (const json* form : {&c.before, &c.after}) {
        if (!form->is_object()) continue;
        const std::string name = form->value("name", "");
        return "layer \"" + (name.empty() ? form->value("source_name", "") : name) + "\"";
    }
    return "layer id " + std::to_string(c.target.layer);
}

// Does not return, and is called only before anything is set, which is why the message can say
// that nothing was done.
[[noreturn]] void changedSince(const UndoGroup& step, const UndoChange& c, const std::vector<Control>& controls,
                               bool undoing) {
    const char* verb = undoing ? "undone" : "redone";
    throw Error("\"" + step.name + "\" cannot be " + verb + ": " + streamName(c, controls) +
                " was changed since (by another program or command); nothing was " + verb);
}

// Gives the project's present form of what the change is on, built by the same functions
// differenceStep uses so that the two can be compared directly. A missing layer, effect or control
// gives null, and for a control that differs from the object its change holds.
json currentForm(const Project& p, const std::vector<Control>& controls, const UndoChange& c) {
    if (c.kind == ChangeKind::LayerForm) return layerEntry(p, c.target.layer, controls);
    if (c.kind == ChangeKind::LayerOrder) return layerOrder(p);
    const Layer* layer = findLayer(p, c.target.layer);
    const Control* control = findControlById(controls, c.target.control);
    return layer && !layer->effects.empty() && control ? controlForm(*control, layer->effects.front()) : json(nullptr);
}

// Needs the layer, its effect and the control to exist; unlike a layer, a control cannot be
// brought into being by a step.
void setControl(Project& p, const std::vector<Control>& controls, const UndoChange& c, const json& form) {
    Layer* layer = findLayer(p, c.target.layer);
    const Control* control = findControlById(controls, c.target.control);
    if (!layer || layer->effects.empty() || !control) throw Error("an undo step names a control the project does not have");
    readControlEntry(form, *control, layer->effects.front(), "undo step \"" + control->path + "\"");
}

// Sets one layer to a form: null removes it, and otherwise it is replaced in place or added.
void setLayer(Project& p, const std::vector<Control>& controls, int id, const json& form) {
    auto& layers = p.comp.layers;
    auto it = std::find_if(layers.begin(), layers.end(), [&](const Layer& l) { return l.id == id; });
    if (form.is_null()) {
        if (it == layers.end()) return;
        // The layer carrying the effect must stay, since the controls' changes and the rest of the
        // project depend on it.
        if (!it->effects.empty()) throw Error("an undo step would remove the effect's own layer");
        layers.erase(it);
        return;
    }
    Layer next = layerFromForm(form, controls, "undo step layer");
    if (it != layers.end()) {
        // The effects are moved across before the old layer is overwritten. They are not part of
        // what a layer change sets, and losing them here would also lose what setControl has
        // already put back.
        next.effects = std::move(it->effects);
        *it = std::move(next);
    } else {
        // On top for now: the step's order, applied last, puts it in its place.
        layers.insert(layers.begin(), std::move(next));
    }
}

// Rebuilds the list by moving layers out of the old one in the order of the ids. The ids must be
// distinct, which idList ensures for steps read from a file, or a layer already moved out would be
// taken again.
void setOrder(Project& p, const json& ids) {
    std::vector<Layer> ordered;
    for (const json& id : ids) {
        Layer* layer = findLayer(p, id.get<int>());
        if (!layer) throw Error("an undo step orders a layer the project does not have");
        ordered.push_back(std::move(*layer));
    }
    // An id without a layer has thrown above, so with distinct ids a different size means a layer
    // was not named: ids 2 and 1 for a project of three layers are refused rather than dropping
    // the third.
    if (ordered.size() != p.comp.layers.size()) throw Error("an undo step leaves out a layer of the project");
    p.comp.layers = std::move(ordered);
}

// Only a missing key is an error. A null value is returned as it is, since it has a meaning for
// layers.
json formOf(const json& j, const char* key, const std::string& at) {
    if (!j.contains(key)) throw Error(at + ": no \"" + key + "\" in " + excerpt(j));
    return j.at(key);
}

// Returns the list unchanged once each entry is known to be an id in range and not a repeat;
// setOrder relies on both. 3, 1, 3 is refused at its third entry, and an empty list is refused
// too.
json idList(const json& j, const char* key, const std::string& at) {
    const json ids = formOf(j, key, at);
    std::unordered_set<long long> seen;
    bool ok = ids.is_array() && !ids.empty();
    for (std::size_t i = 0; ok && i < ids.size(); ++i) {
        long long id = 0;
        ok = integerIn(ids[i], 1, INT_MAX, &id) && seen.insert(id).second;
    }
    if (!ok) throw Error(at + ": \"" + key + "\" is not a list of distinct layer ids in " + excerpt(j));
    return ids;
}

void checkLayerForm(const json& form, int id, const std::vector<Control>& controls, const std::string& at) {
    if (form.is_null()) return;
    // The layer is built only to see that the form can be read and carries the right id, so a bad
    // form fails on loading and not in the middle of an undo.
    const Layer layer = layerFromForm(form, controls, at);
    if (layer.id != id) throw Error(at + ": a form of layer id " + std::to_string(layer.id) + " for layer id " + std::to_string(id));
}

}  // namespace

// This test and the name test below must agree with the kinds formChangeToJson writes. A form kind
// missing here would be skipped by applyForms and handed to revert.
bool isFormChange(ChangeKind kind) {
    return kind == ChangeKind::ControlForm || kind == ChangeKind::LayerForm || kind == ChangeKind::LayerOrder;
}

bool isFormChangeName(const std::string& kind) {
    return kind == "control_entry" || kind == "layer_entry" || kind == "layer_order";
}

UndoGroup differenceStep(const std::string& name, const Project& before, const Project& after,
                         const std::vector<Control>& controls) {
    // The null is the step's kept keys: a new step has none.
    UndoGroup step{name, {}, json()};
    const Layer& carrier = effectLayer(after);
    const EffectInstance& was = effectInstance(before);
    const EffectInstance& is = carrier.effects.front();
    // Controls are compared between the effects of the two projects, but the target names the
    // layer that carries the effect afterwards.
    for (const Control& c : controls) {
        UndoChange change;
        change.kind = ChangeKind::ControlForm;
        change.target = StreamTarget{carrier.id, c.id};
        change.before = controlForm(c, was);
        change.after = controlForm(c, is);
        if (change.before != change.after) step.changes.push_back(std::move(change));
    }
    // Gathers each id once from both projects, those from before first, so that removed and added
    // layers are both compared.
    std::vector<int> ids;
    for (const Project* p : {&before, &after}) {
        for (const Layer& l : p->comp.layers) {
            if (std::find(ids.begin(), ids.end(), l.id) == ids.end()) ids.push_back(l.id);
        }
    }
    for (int id : ids) {
        UndoChange change;
        change.kind = ChangeKind::LayerForm;
        change.target.layer = id;
        change.before = layerEntry(before, id, controls);
        change.after = layerEntry(after, id, controls);
        if (change.before != change.after) step.changes.push_back(std::move(change));
    }
    // Adding or removing a layer changes the order as well. Adding layer 2 above layer 1 records 1
    // before and 2, 1 after, which is what later puts a restored layer in its proper place.
    UndoChange order;
    order.kind = ChangeKind::LayerOrder;
    order.before = layerOrder(before);
    order.after = layerOrder(after);
    if (order.before != order.after) step.changes.push_back(std::move(order));
    return step;
}

// Sets the form changes of a step to their earlier or later side. Other kinds in the step are
// passed over, for the caller to deal with.
void applyForms(Project& project, const std::vector<Control>& controls, const UndoGroup& step, bool undoing) {
    // Everything happens on a copy, so an error from any of the setters below leaves the caller's
    // project whole.
    Project work = project;
    std::vector<const UndoChange*> changes;
    for (const UndoChange& c : step.changes) {
        if (isFormChange(c.kind)) changes.push_back(&c);
    }
    // The pointers are turned round, not the changes, so the step itself stays as recorded.
    if (undoing) std::reverse(changes.begin(), changes.end());
    const UndoChange* order = nullptr;
    // Every stream is checked before anything is set: what the step left (undoing) or found
    // (redoing) must be what the project holds.
    for (const UndoChange* c : changes) {
        if (currentForm(work, controls, *c) != (undoing ? c->after : c->before)) changedSince(step, *c, controls, undoing);
        if (c->kind == ChangeKind::LayerOrder) order = c;
    }
    for (const UndoChange* c : changes) {
        const json& target = undoing ? c->before : c->after;
        if (c->kind == ChangeKind::ControlForm) setControl(work, controls, *c, target);
        if (c->kind == ChangeKind::LayerForm) setLayer(work, controls, c->target.layer, target);
    }
    // The order comes last because it must name exactly the layers present, and that holds only
    // once the step's layers have been added or removed. Undoing the addition of layer 2 first
    // removes it, then applies the order holding just 1.
    if (order) setOrder(work, undoing ? order->before : order->after);
    // The step usually lives in the project's own journal, so this assignment ends the life of
    // step and of the pointers into it; nothing may use them afterwards, here or in the caller.
    project = std::move(work);
}

// Writes both sides, unlike a simple change, since redoing needs the later one.
json formChangeToJson(const UndoChange& c) {
    json j;
    switch (c.kind) {
        case ChangeKind::ControlForm:
            j = {{"change", "control_entry"}, {"layer", c.target.layer}, {"control", c.target.control}};
            break;
        case ChangeKind::LayerForm: j = {{"change", "layer_entry"}, {"layer", c.target.layer}}; break;
        default: j = {{"change", "layer_order"}}; break;
    }
    j["before"] = c.before;
    j["after"] = c.after;
    putKept(j, c.kept);
    return j;
}

// Reads and checks one form change. Keys it does not know are left to the caller, which stores
// them in the result.
UndoChange formChangeFromJson(const json& j, const std::string& kind, const Project& project,
                              const std::vector<Control>& controls, const std::string& at) {
    UndoChange c;
    if (kind == "layer_order") {
        c.kind = ChangeKind::LayerOrder;
        c.before = idList(j, "before", at);
        c.after = idList(j, "after", at);
        return c;
    }
    long long layerId = 0;
    if (!j.contains("layer") || !integerIn(j.at("layer"), 1, INT_MAX, &layerId)) {
        throw Error(at + ": no layer id 1 to 2147483647 in " + excerpt(j));
    }
    c.target.layer = int(layerId);
    c.before = formOf(j, "before", at);
    c.after = formOf(j, "after", at);
    // A layer change does not require the layer to be in the project, because the step may have
    // removed it.
    if (kind == "layer_entry") {
        c.kind = ChangeKind::LayerForm;
        if (c.before.is_null() && c.after.is_null()) throw Error(at + ": a layer neither before nor after in " + excerpt(j));
        checkLayerForm(c.before, c.target.layer, controls, at);
        checkLayerForm(c.after, c.target.layer, controls, at);
        return c;
    }
    c.kind = ChangeKind::ControlForm;
    long long id = 0;
    // A missing, malformed or unregistered id all lead to null and share one message below.
    const Control* control = j.contains("control") && integerIn(j.at("control"), INT32_MIN, INT32_MAX, &id)
                                 ? findControlById(controls, A_long(id)) : nullptr;
    const Layer* layer = findLayer(project, c.target.layer);
    if (!control) throw Error(at + ": \"control\" is not the disk id of a registered control in " + excerpt(j));
    if (!layer || layer->effects.empty()) throw Error(at + ": layer id " + std::to_string(layerId) + " carries no effect");
    c.target.control = control->id;
    // Both forms are read into a copy of the effect as a trial, so unreadable ones are refused now
    // and the project's own values stay as they are.
    EffectInstance scratch = layer->effects.front();
    for (const json* form : {&c.before, &c.after}) {
        if (!form->is_object()) throw Error(at + ": a control's form is not an object in " + excerpt(j));
        readControlEntry(*form, *control, scratch, at + " (" + control->path + ")");
    }
    return c;
}

// Redoes only steps made wholly of form changes, and drops the step only after it has been
// applied, so a refused redo can be tried again.
std::string redoLast(Project& project, const std::vector<Control>& controls) {
    if (project.redo.empty()) throw Error("there is nothing to redo");
    const UndoGroup& step = project.redo.back();
    // A simple change records what was there before but not what came after, so there is nothing
    // to redo it from.
    for (const UndoChange& c : step.changes) {
        if (!isFormChange(c.kind)) throw Error("\"" + step.name + "\" cannot be redone: the step keeps only what undoing it restores");
    }
    applyForms(project, controls, step, false);
    // Read from the project again because applyForms has replaced the journal that step referred
    // to.
    std::string name = project.redo.back().name;
    project.redo.pop_back();
    return name;
}

}  // namespace hostsim
