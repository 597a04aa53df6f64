// Undo steps: reverting one step's changes, and reading and writing the journal in the project file.
#include "project/undo.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <unordered_map>

#include "support/error.h"
#include "support/json_text.h"
#include "project/undo_forms.h"

namespace hostsim {

namespace {

using nlohmann::json;

// Positions go to the module as signed 16.16 fixed point, as a layer's do.
constexpr double kCoordinateLimit = 32767.0;

using LayerIndex = std::unordered_map<int, const Layer*>;

// Reverts the newest undo step and converts the journal to and from JSON. A change is one of two
// sorts: a simple one keeps only what its target held before and is handled here by revert, while
// a form change keeps both sides and is passed on to the functions of undo_forms.h. Loading checks
// each change against the project's layers and the registered controls, so undoFromJson needs the
// layers to be in the project already. Keys the reader does not know travel with steps and changes
// and are written back.
const char* kindName(ChangeKind kind) {
    switch (kind) {
        case ChangeKind::AddLayer: return "add_layer";
        case ChangeKind::Expression: return "expression";
        case ChangeKind::Value: return "value";
        case ChangeKind::Hidden: return "hidden";
        default: return "";
    }
}

// Puts back one simple change. A target that no longer exists is skipped without an error, so the
// caller is not told; the checks on loading are what make this acceptable.
void revert(Project& project, const std::vector<Control>& controls, const UndoChange& change) {
    if (isFormChange(change.kind)) return;  // applyForms has set those
    if (change.kind == ChangeKind::AddLayer) {
        auto& layers = project.comp.layers;
        // Removes the layer by id, not by place, so it does not matter where the layer stands now.
        // If no layer has the id, the list stays as it is.
        layers.erase(std::remove_if(layers.begin(), layers.end(),
                                    [&](const Layer& l) { return l.id == change.target.layer; }),
                     layers.end());
        return;
    }
    Layer* layer = findLayer(project, change.target.layer);
    if (!layer) return;  // journals are checked on load; a layer a step added goes with the step
    // Control 0 in the target stands for the layer's own position, which has a value and an
    // expression but no hidden state.
    if (change.target.control == 0) {
        if (change.kind == ChangeKind::Value) layer->position = change.value.point;
        if (change.kind == ChangeKind::Expression) layer->positionExpression = change.expression;
        return;
    }
    if (layer->effects.empty() || !findControlById(controls, change.target.control)) return;
    EffectInstance& effect = layer->effects.front();
    switch (change.kind) {
        // Indexing creates the map entry if the effect has none for this control, so the old value
        // is put back in either case.
        case ChangeKind::Value: effect.values[change.target.control] = change.value; break;
        case ChangeKind::Expression: effect.states[change.target.control].expression = change.expression; break;
        case ChangeKind::Hidden: effect.states[change.target.control].hidden = change.hidden; break;
        default: break;
    }
}

// Writes the shape changeFromJson reads back. A change to a control carries "control", a change to
// the layer's position carries "stream", and an added layer needs neither, because undoing it
// takes only the layer id.
json changeToJson(const UndoChange& c, const std::vector<Control>& controls) {
    if (isFormChange(c.kind)) return formChangeToJson(c);
    json j = {{"change", kindName(c.kind)}, {"layer", c.target.layer}};
    putKept(j, c.kept);
    if (c.kind == ChangeKind::AddLayer) return j;
    const Control* control = c.target.control ? findControlById(controls, c.target.control) : nullptr;
    if (control) {
        j["control"] = c.target.control;
    } else {
        j["stream"] = "position";
    }
    switch (c.kind) {
        // No expression is written as null, which readBefore takes as "there was none"; an empty
        // text would be read back as an expression.
        case ChangeKind::Expression: j["before"] = c.expression ? json(*c.expression) : json(nullptr); break;
        case ChangeKind::Hidden: j["before"] = c.hidden; break;
        case ChangeKind::Value:
            j["before"] = control ? valueToFile(*control, c.value) : json::array({c.value.point.x, c.value.point.y});
            break;
        default: break;
    }
    return j;
}

// Makes the error of a change that cannot be read: where it is, why, and the start of it.
using Refusal = std::function<Error(const std::string& why)>;

// Covers only the simple kinds. The form kinds also named in the message are recognised earlier,
// in changeFromJson, and do not reach this function.
ChangeKind changeKindOf(const std::string& kind, const Refusal& bad) {
    if (kind == "add_layer") return ChangeKind::AddLayer;
    if (kind == "expression") return ChangeKind::Expression;
    if (kind == "value") return ChangeKind::Value;
    if (kind == "hidden") return ChangeKind::Hidden;
    throw bad("\"change\" is not add_layer, expression, value, hidden, control_entry, layer_entry or layer_order");
}

// The control the change is on (null: the layer's Position), checked against the layer.
const Control* changeControl(const json& j, UndoChange& c, const Layer& layer, const std::vector<Control>& controls,
                             const Refusal& bad) {
    // Without a "control" the change must say plainly that it is on the position. Hidden is
    // refused there because revert has nothing to set for it.
    if (!j.contains("control")) {
        if (j.value("stream", "") != "position" || c.kind == ChangeKind::Hidden) {
            throw bad("neither a \"control\" nor the \"stream\" \"position\"");
        }
        return nullptr;
    }
    long long id = 0;
    // Disk ids may be negative, so the whole signed 32-bit range is accepted; the check also makes
    // the cast below lossless.
    if (!integerIn(j.at("control"), INT32_MIN, INT32_MAX, &id)) throw bad("\"control\" is not a disk id");
    c.target.control = A_long(id);
    const Control* control = findControlById(controls, c.target.control);
    if (!control || !holdsValue(control->type)) {
        throw bad("control id " + std::to_string(c.target.control) + " holds no value");
    }
    // revert works on the layer's first effect, so a control change on a layer without one could
    // not be undone.
    if (layer.effects.empty()) throw bad("the layer carries no effect");
    return control;
}

// What the target held before the change, as its kind keeps it.
void readBefore(const json& before, const Control* control, UndoChange& c, const std::string& at, const Refusal& bad) {
    switch (c.kind) {
        case ChangeKind::Expression:
            if (!before.is_null() && !before.is_string()) throw bad("\"before\" is not an expression or null");
            if (before.is_string()) c.expression = before.get<std::string>();
            break;
        case ChangeKind::Hidden:
            if (!before.is_boolean()) throw bad("\"before\" is not true or false");
            c.hidden = before.get<bool>();
            break;
        case ChangeKind::Value:
            if (control) {
                c.value = valueFromFile(*control, before, at);
            } else {
                // The comparisons are written as "not within the limit" so that a NaN, for which
                // every ordered comparison is false, is refused as well. 32767 passes and 32767.5
                // does not.
                if (!before.is_array() || before.size() != 2 || !before[0].is_number() || !before[1].is_number() ||
                    !(std::fabs(before[0].get<double>()) <= kCoordinateLimit) ||
                    !(std::fabs(before[1].get<double>()) <= kCoordinateLimit))
                    throw bad("\"before\" is not a position [x, y] within -32767 to 32767");
                c.value.point = A_FloatPoint{before[0].get<double>(), before[1].get<double>()};
            }
            break;
        default: break;
    }
}

// Reads one change and checks it fully, throwing at the first problem. The at text goes in front
// of errors, while noteAt names the place of keys that are kept but not known.
UndoChange changeFromJson(const json& j, const Project& project, const LayerIndex& layers,
                          const std::vector<Control>& controls, const std::string& at, const std::string& noteAt,
                          std::vector<std::string>* unknownKeys) {
    // Captures by reference, so it may only be used during this call; the helpers take it as a
    // parameter and do not store it.
    const Refusal bad = [&](const std::string& why) { return Error(at + ": " + why + " in " + excerpt(j)); };
    if (!j.is_object() || !j.contains("change") || !j.at("change").is_string()) throw bad("no \"change\"");
    // Form changes branch off before anything else is read, since they have their own set of known
    // keys, including "after". With the simple set, that key would be reported as unknown.
    if (isFormChangeName(j.at("change").get<std::string>())) {
        UndoChange c = formChangeFromJson(j, j.at("change").get<std::string>(), project, controls, at);
        c.kept = keptKeys(j, {"change", "layer", "control", "before", "after"}, noteAt, unknownKeys);
        return c;
    }
    UndoChange c;
    c.kept = keptKeys(j, {"change", "layer", "control", "stream", "before"}, noteAt, unknownKeys);
    c.kind = changeKindOf(j.at("change").get<std::string>(), bad);
    long long layerId = 0;
    if (!j.contains("layer") || !integerIn(j.at("layer"), 1, INT_MAX, &layerId)) throw bad("no layer id 1 to 2147483647");
    c.target.layer = int(layerId);
    auto found = layers.find(c.target.layer);
    // The layer must be in the project as it stands after the step, so even an added layer has to
    // be found here.
    if (found == layers.end()) throw bad("layer id " + std::to_string(c.target.layer) + " is not in the composition");
    // An added layer has no earlier content, so it ends before "before" is required.
    if (c.kind == ChangeKind::AddLayer) return c;
    if (!j.contains("before")) throw bad("no \"before\"");
    const Control* control = changeControl(j, c, *found->second, controls, bad);
    readBefore(j.at("before"), control, c, at, bad);
    return c;
}

}  // namespace

std::string undoLast(Project& project, const std::vector<Control>& controls) {
    if (project.undo.empty()) throw Error("there is nothing to undo");
    const UndoGroup& newest = project.undo.back();
    // A step with form changes goes through applyForms first, while the step is still in the
    // journal. If that throws, neither the project nor the journal has changed.
    if (std::any_of(newest.changes.begin(), newest.changes.end(), [](const UndoChange& c) { return isFormChange(c.kind); })) {
        applyForms(project, controls, newest, true);
    }
    // The step is fetched again instead of through newest, because applyForms replaces the whole
    // project and with it the list newest refers to.
    UndoGroup group = std::move(project.undo.back());
    project.undo.pop_back();
    // Newest first matters when one step changes a target twice. Going from 1 to 2 to 3 records
    // the old values 1 and 2; the reverse order sets 2, then 1, while the forward order would end
    // at 2.
    for (auto it = group.changes.rbegin(); it != group.changes.rend(); ++it) revert(project, controls, *it);
    return group.name;
}

// Steps and changes keep their order in the file, because undoLast relies on the newest step being
// last and on the changes being in the order they were made.
json undoToJson(const std::vector<UndoGroup>& undo, const std::vector<Control>& controls) {
    json list = json::array();
    for (const UndoGroup& g : undo) {
        json changes = json::array();
        for (const UndoChange& c : g.changes) changes.push_back(changeToJson(c, controls));
        json step = {{"name", g.name}, {"changes", changes}};
        putKept(step, g.kept);
        list.push_back(std::move(step));
    }
    return list;
}

// Builds the complete list before returning it, so an error in a late step gives the caller
// nothing partial. The project is only read. The same reader serves both journals; list supplies
// the name used in messages.
std::vector<UndoGroup> undoFromJson(const json& j, const Project& project, const std::vector<Control>& controls,
                                    const std::string& where, std::vector<std::string>* unknownKeys,
                                    const std::string& list) {
    if (!j.is_array()) throw Error(where + ": \"" + list + "\" is not an array of undo steps");
    std::vector<UndoGroup> undo;
    LayerIndex layers;
    // Indexes the layers by id once for the whole journal. The pointers lead into the project's
    // own list, which must not change while the index is in use.
    for (const Layer& l : project.comp.layers) layers[l.id] = &l;
    for (std::size_t i = 0; i < j.size(); ++i) {
        const std::string at = where + " " + list + " step " + std::to_string(i + 1);
        const json& g = j[i];
        if (!g.is_object() || !g.contains("name") || !g.at("name").is_string() || !g.contains("changes") ||
            !g.at("changes").is_array()) {
            throw Error(at + ": expected {\"name\": text, \"changes\": [...]}, found " + excerpt(g));
        }
        // Step and change numbers count from 1, so the second change of the first undo step is
        // noted as "undo step 1 change 2".
        const std::string noteAt = list + " step " + std::to_string(i + 1);
        UndoGroup group{g.at("name").get<std::string>(), {}, keptKeys(g, {"name", "changes"}, noteAt, unknownKeys)};
        const json& changes = g.at("changes");
        for (std::size_t n = 0; n < changes.size(); ++n) {
            group.changes.push_back(changeFromJson(changes[n], project, layers, controls, at,
                                                   noteAt + " change " + std::to_string(n + 1), unknownKeys));
        }
        undo.push_back(std::move(group));
    }
    return undo;
}

}  // namespace hostsim
