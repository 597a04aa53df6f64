// A user's actions on the open project and the commands the host sends for them.
#include "user_actions.h"

#include <charconv>
#include <cmath>

#include "effect_commands.h"
#include "error.h"
#include "undo.h"

namespace hostsim {

namespace {

// Points and positions go to the module as signed 16.16 fixed point.
constexpr double kCoordinateLimit = 32767.0;

// Judges a command that has already run and rolls nothing back itself. A command that returned no
// error still fails here when its report is not clean.
void require(const CommandReport& report, const std::string& what) {
    if (report.result != PF_Err_NONE) {
        throw Error(what + " returned error " + describeError(report.result));
    }
    if (!isClean(report)) throw Error(what + " left things behind:\n" + leftoverSummary(report));
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

std::string layerList(const Project& project) {
    std::string list;
    for (std::size_t i = 0; i < project.comp.layers.size(); ++i) {
        const Layer& l = project.comp.layers[i];
        list += "\n  " + std::to_string(i + 1) + "  " + quoted(displayName(l)) + " (" + kindName(l.kind) + ")";
    }
    return list;
}

std::string pointText(A_FloatPoint p) { return formatNumber(p.x) + "," + formatNumber(p.y); }

// a is the earlier state and b the later one. Differences in value, visibility, expression and
// range each add their own line to out, so one control can give several.
void describeControls(const Control& c, const EffectInstance& a, const EffectInstance& b, std::vector<std::string>& out) {
    if (holdsValue(c.type)) {
        const ControlValue va = currentValue(c, a), vb = currentValue(c, b);
        if (!(va == vb)) out.push_back(c.path + ": " + formatValue(c, va) + " -> " + formatValue(c, vb));
    }
    // A control without a stored entry counts as a default ControlState, so an entry that merely
    // appeared with default contents is no change.
    auto state = [&](const EffectInstance& e) {
        auto it = e.states.find(c.id);
        return it != e.states.end() ? it->second : ControlState{};
    };
    const ControlState sa = state(a), sb = state(b);
    if (sa.hidden != sb.hidden) out.push_back(c.path + ": " + (sb.hidden ? "hidden" : "shown"));
    if (sa.expression != sb.expression) {
        out.push_back(c.path + ": " + (sb.expression ? "expression " + *sb.expression : "expression removed"));
    }
    if (c.type == ControlType::Float) {
        // The limits are worked out for each instance, as they can differ between two states of
        // the same control; the line gives only the new ones.
        const FloatRange ra = floatRange(c, a), rb = floatRange(c, b);
        if (ra.validMin != rb.validMin || ra.validMax != rb.validMax || ra.sliderMin != rb.sliderMin ||
            ra.sliderMax != rb.sliderMax) {
            out.push_back(c.path + ": valid range " + formatNumber(rb.validMin) + " to " + formatNumber(rb.validMax) +
                          ", slider " + formatNumber(rb.sliderMin) + " to " + formatNumber(rb.sliderMax));
        }
    }
}

}  // namespace

void openEffect(Host& host) { require(sendUpdateParamsUI(host), "the interface update"); }

// Each assignment is carried through with its commands before the next is parsed. If the third one
// throws, the first two are not taken back here.
void setControls(Host& host, const std::vector<std::string>& assignments, std::vector<std::string>* notes) {
    for (const std::string& text : assignments) {
        auto [name, valueText] = splitAssignment(text);
        const Control& c = resolveControl(host.controls(), name);
        if (c.type == ControlType::Button) {
            throw Error(c.path + " is a button and holds no value; press it with: spanlet-host press FILE " +
                        quoted(c.path));
        }
        EffectInstance& effect = effectInstance(host.project());
        // The value is stored before any command is sent, so the commands below run with it in
        // place. Parsing uses the control as it stands for this effect now, after the earlier
        // assignments.
        effect.values[c.id] = parseValue(currentControl(c, effect), valueText);
        auto st = effect.states.find(c.id);
        if (notes && st != effect.states.end() && st->second.expression) {
            notes->push_back(c.path + " is driven by its expression " + *st->second.expression +
                             "; the stored value changes, the expression decides what is drawn");
        }
        // Controls without this flag get no change command, only the interface update that
        // follows.
        if (c.def.flags & PF_ParamFlag_SUPERVISE) {
            require(sendUserChangedParam(host, c.index), "the parameter change of " + c.path);
        }
        openEffect(host);
    }
}

// Stores no value and sends the change command without looking at PF_ParamFlag_SUPERVISE, unlike
// setControls. The button names are gathered first because both error messages list them.
void pressButton(Host& host, const std::string& name) {
    std::string buttons;
    for (const Control& other : host.controls()) {
        if (other.type == ControlType::Button) buttons += (buttons.empty() ? "" : ", ") + quoted(other.path);
    }
    // Only a button can be pressed, so those are the candidates worth naming.
    const Control* found = nullptr;
    try {
        found = &resolveControl(host.controls(), name);
    } catch (const Error&) {
        throw Error("no button is named " + quoted(name) + "; the buttons are " + buttons);
    }
    const Control& c = *found;
    if (c.type != ControlType::Button) {
        throw Error(c.path + " is a " + typeName(c.type) + ", not a button; the buttons are " + buttons);
    }
    require(sendUserChangedParam(host, c.index), c.path);
    openEffect(host);
}

// The name is returned only if the interface update succeeds; when that throws, undoLast has
// already run.
std::string undoStep(Host& host) {
    std::string name = undoLast(host.project(), host.controls());
    openEffect(host);
    return name;
}

// Names win over numbers: if the first layer is named "2", the text 2 picks it and not the second
// layer. The result refers into project, so don't hold it across changes to the layer list.
Layer& resolveLayer(Project& project, const std::string& name) {
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < project.comp.layers.size(); ++i) {
        if (displayName(project.comp.layers[i]) == name) named.push_back(i);
    }
    if (named.size() == 1) return project.comp.layers[named.front()];
    if (named.size() > 1) {
        std::string which;
        for (std::size_t i : named) which += (which.empty() ? "" : ", ") + std::to_string(i + 1);
        throw Error("layer name " + quoted(name) + " is ambiguous: layers " + which +
                    " have it; give the layer's number instead:" + layerList(project));
    }
    std::size_t number = 0;
    auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The whole text has to be a number: 2x stops short of the end, empty or overflowing text sets
    // ec, and 0 fails the lower bound before number - 1 could wrap.
    if (ec == std::errc() && ptr == name.data() + name.size() && number >= 1 && number <= project.comp.layers.size()) {
        return project.comp.layers[number - 1];
    }
    throw Error("no layer is named " + quoted(name) + " and it is not a layer number 1 to " +
                std::to_string(project.comp.layers.size()) + "; the layers are:" + layerList(project));
}

// Sends no command, and writes the position only after both coordinates have passed, so a refused
// move leaves the layer as it was.
void moveLayer(Project& project, const std::string& layerName, const std::string& position) {
    Layer& layer = resolveLayer(project, layerName);
    if (!layer.effects.empty()) {
        throw Error("layer " + quoted(displayName(layer)) +
                    " carries the effect and stays at the composition's origin in this host; move a null instead");
    }
    auto comma = position.find(',');
    double xy[2];
    bool ok = comma != std::string::npos;
    const std::string parts[2] = {ok ? position.substr(0, comma) : "", ok ? position.substr(comma + 1) : ""};
    for (int i = 0; ok && i < 2; ++i) {
        const char* begin = parts[i].data();
        // from_chars takes a minus sign but no plus, so a leading plus is stepped over.
        if (!parts[i].empty() && *begin == '+') ++begin;
        auto [ptr, ec] = std::from_chars(begin, parts[i].data() + parts[i].size(), xy[i]);
        // from_chars also reads inf and nan, hence the finiteness test. The end test refuses
        // 1,2,3, whose second part is 2,3 and stops at its comma.
        ok = !parts[i].empty() && ec == std::errc() && ptr == parts[i].data() + parts[i].size() &&
             std::isfinite(xy[i]) && std::fabs(xy[i]) <= kCoordinateLimit;
    }
    if (!ok) {
        throw Error("position " + quoted(position) +
                    " is not x,y in composition pixels, each -32767 to 32767 (e.g. 480,270)");
    }
    layer.position = A_FloatPoint{xy[0], xy[1]};
}

std::vector<std::string> describeChanges(const Project& before, const Project& after,
                                         const std::vector<Control>& controls) {
    std::vector<std::string> out;
    for (const Layer& l : after.comp.layers) {
        // Layers are matched by id, so a renamed or reordered layer is not taken for one removed
        // and another added.
        const Layer* was = findLayer(before, l.id);
        if (!was) {
            out.push_back("added layer " + quoted(displayName(l)) + " (" + kindName(l.kind) + ") at " +
                          pointText(l.position));
        } else if (was->position.x != l.position.x || was->position.y != l.position.y) {
            out.push_back("moved layer " + quoted(displayName(l)) + ": " + pointText(was->position) + " -> " +
                          pointText(l.position));
        }
    }
    for (const Layer& l : before.comp.layers) {
        if (!findLayer(after, l.id)) out.push_back("removed layer " + quoted(displayName(l)));
    }
    const Layer* a = findEffectLayer(before);
    const Layer* b = findEffectLayer(after);
    // Controls are compared only when both states have an effect layer, and then by its first
    // effect.
    if (a && b) {
        for (const Control& c : controls) describeControls(c, a->effects.front(), b->effects.front(), out);
    }
    // Steps count as new by position: with 2 steps before and 4 after, indexes 2 and 3 are
    // reported. A list that has shrunk reports nothing.
    if (after.undo.size() > before.undo.size()) {
        for (std::size_t i = before.undo.size(); i < after.undo.size(); ++i)
            out.push_back("undo step " + quoted(after.undo[i].name) + " recorded");
    }
    return out;
}

}  // namespace hostsim
