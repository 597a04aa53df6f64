// A user's actions on the open project and the commands the host sends for them.
#include "actions/user_actions.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <unordered_map>

#include "actions/effect_commands.h"
#include "support/count_text.h"
#include "support/error.h"
#include "actions/key_actions.h"
#include "project/undo.h"

namespace hostsim {

namespace {

// Points and positions go to the module as signed 16.16 fixed point.
constexpr double kCoordinateLimit = 32767.0;

// Turns a command's report into an Error. Values the module handed back are already in the project
// by then, and throwing does not take them out again.
void require(const CommandReport& report, const std::string& what) {
    if (report.result != PF_Err_NONE) {
        // What the host refused is often why the module gave up (no layer id left, a bad value).
        std::string refused;
        for (const std::string& p : report.problems) refused += "\n  the host refused " + p;
        throw Error(what + " returned error " + describeError(report.result) + refused);
    }
    // A command can return no error and still fail here, because what it left behind is judged
    // separately from its result.
    if (!isClean(report)) throw Error(what + " left things behind:\n" + leftoverSummary(report));
}

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// A message lists this many layers at most: a project of 100,000 would otherwise answer a typo
// with 100,000 lines.
constexpr std::size_t kLayersListed = 30;

// Numbers the layers from 1, the same numbers resolveLayer accepts, so a user can copy one from
// the message into the next command.
std::string layerList(const Project& project) {
    std::string list;
    const std::size_t count = project.comp.layers.size();
    for (std::size_t i = 0; i < std::min(count, kLayersListed); ++i) {
        const Layer& l = project.comp.layers[i];
        list += "\n  " + std::to_string(i + 1) + "  " + quoted(displayName(l)) + " (" + kindName(l.kind) + ")";
    }
    // With 31 layers the list shows 30 and then "1 more"; with exactly 30 this line is left out.
    if (count > kLayersListed) list += "\n  ... and " + std::to_string(count - kLayersListed) + " more (spanlet-host show lists them)";
    return list;
}

std::string pointText(A_FloatPoint p) { return formatNumber(p.x) + "," + formatNumber(p.y); }

// Gives the count and then one frame=value pair per key in stored order, in the shape "2 keys:
// 0=... 12=...".
std::string keySummary(const Control& c, const std::vector<Keyframe>& keys) {
    std::string text = countOf((long long)keys.size(), "key") + ":";
    for (const Keyframe& k : keys) text += " " + std::to_string(k.frame) + "=" + settableValue(c, k.value);
    return text;
}

// Appends a line for each aspect of one control that differs, with a as the state before and b as
// the state after. One control can add several lines, for example a new value and a new range.
void describeControls(const Control& c, const EffectInstance& a, const EffectInstance& b, std::vector<std::string>& out) {
    if (holdsValue(c.type)) {
        const ControlValue va = currentValue(c, a), vb = currentValue(c, b);
        if (!(va == vb)) out.push_back(c.path + ": " + formatValue(c, va) + " -> " + formatValue(c, vb));
    }
    const std::vector<Keyframe>* ka = controlKeys(c, a);
    const std::vector<Keyframe>* kb = controlKeys(c, b);
    // A missing list is compared as an empty one, so a control that merely gained or lost an empty
    // entry is not reported as changed.
    if ((ka ? *ka : std::vector<Keyframe>{}) != (kb ? *kb : std::vector<Keyframe>{})) {
        out.push_back(c.path + ": " + (kb ? keySummary(c, *kb) : "no keys"));
    }
    // A control without a stored state is read as a default ControlState, so creating an entry
    // that holds only defaults shows no difference.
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
        const FloatRange ra = floatRange(c, a), rb = floatRange(c, b);
        // One differing bound is enough to report all four, and only the new range is printed.
        if (ra.validMin != rb.validMin || ra.validMax != rb.validMax || ra.sliderMin != rb.sliderMin ||
            ra.sliderMax != rb.sliderMax) {
            out.push_back(c.path + ": valid range " + formatNumber(rb.validMin) + " to " + formatNumber(rb.validMax) +
                          ", slider " + formatNumber(rb.sliderMin) + " to " + formatNumber(rb.sliderMax));
        }
    }
}

// Tells whether a control is out of sight, through its own flag or that of a group around it at
// any depth.
bool hiddenNow(const std::vector<Control>& controls, const Control& c, const EffectInstance& effect) {
    auto hidden = [&](const Control& x) {
        auto it = effect.states.find(x.id);
        return it != effect.states.end() && it->second.hidden;
    };
    if (hidden(c)) return true;
    // A hidden group hides what it holds.
    for (const Control& g : controls) {
        // The slash after the group's path keeps a group "Trim" from hiding "Trim Paths/End",
        // which merely begins with the same letters.
        if (g.type == ControlType::GroupStart && c.path.rfind(g.path + "/", 0) == 0 && hidden(g)) return true;
    }
    return false;
}

// Returns the first popup whose last path part is exactly "Mode", so "Blend Mode" does not match.
// It is null when there is none, and callers must allow for that.
const Control* modeControl(const std::vector<Control>& controls) {
    for (const Control& c : controls) {
        if (c.type == ControlType::Popup && (c.path == "Mode" || c.path.ends_with("/Mode"))) return &c;
    }
    return nullptr;
}

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole path is returned.
std::string leafName(const Control& c) { return c.path.substr(c.path.rfind('/') + 1); }

// Why a hidden control does nothing yet: the Modes that would show it, tried on a copy of the
// project through the interface update, or no Mode at all.
std::string hiddenNote(Host& host, const Control& c) {
    const Control* mode = modeControl(host.controls());
    // The trials below run on host.project() itself, since that is what the commands read and
    // write. This copy is what puts the user's project back.
    const Project saved = host.project();
    std::vector<std::string> showing;
    std::string now;
    if (mode) {
        const A_long current = currentValue(*mode, effectInstance(saved)).integer;
        // Popup values count from 1 and the choice list from 0, so value 2 is choiceList[1]. at()
        // throws if the value lies outside the list.
        now = mode->choiceList.at(std::size_t(current) - 1);
        for (std::size_t i = 0; i < mode->choiceList.size(); ++i) {
            if (A_long(i + 1) == current) continue;
            // Each trial starts from the saved project, because the module may have changed other
            // values or states during the trial before.
            host.project() = saved;
            effectInstance(host.project()).values[mode->id].integer = A_long(i + 1);
            if (sendUpdateParamsUI(host).result == PF_Err_NONE &&
                !hiddenNow(host.controls(), c, effectInstance(host.project()))) {
                showing.push_back(mode->choiceList[i]);
            }
        }
    }
    // Restored before either way out: the return just below and the second search, which must not
    // start from the last Mode tried.
    host.project() = saved;
    if (!showing.empty()) {
        std::string modes;
        for (std::size_t i = 0; i < showing.size(); ++i) modes += (i ? " or " : "") + showing[i];
        return c.path + " is hidden in " + now + " mode; it has no effect until Mode is " + modes;
    }
    // In this Mode another choice shows it (Smoothness: Gradient Type Radial; Inherit Symmetry:
    // Symmetrical on): each other popup's and checkbox's values, one at a time, set on a copy.
    for (const Control& other : host.controls()) {
        // Left out are the control itself, Mode (already tried), controls that are hidden now and
        // so not open to the user, and every type without a short list of values.
        if (&other == &c || &other == mode || hiddenNow(host.controls(), other, effectInstance(saved)) ||
            (other.type != ControlType::Popup && other.type != ControlType::Checkbox)) {
            continue;
        }
        const bool popup = other.type == ControlType::Popup;
        const A_long current = currentValue(other, effectInstance(saved)).integer;
        // Popups run from 1 to the number of choices, checkboxes from 0 to 1.
        const A_long first = popup ? 1 : 0, last = popup ? A_long(other.choiceList.size()) : 1;
        for (A_long v = first; v <= last; ++v) {
            if (v == current) continue;
            host.project() = saved;
            // Starts from the whole current value and replaces only the integer, so the other
            // fields stay as the control had them.
            ControlValue tried = currentValue(other, effectInstance(saved));
            tried.integer = v;
            effectInstance(host.project()).values[other.id] = tried;
            // As set changes it: a supervised control is announced before the interface update.
            const bool told = !(other.def.flags & PF_ParamFlag_SUPERVISE) ||
                              sendUserChangedParam(host, other.index).result == PF_Err_NONE;
            // If the announcement failed, the interface update is not sent and the value counts as
            // not showing the control.
            const bool shows = told && sendUpdateParamsUI(host).result == PF_Err_NONE &&
                               !hiddenNow(host.controls(), c, effectInstance(host.project()));
            // Put back before the result is looked at, so the return below also leaves the user's
            // project in place.
            host.project() = saved;
            if (shows) {
                const std::string leaf = leafName(other);
                // The short name is used only when a single control bears it; otherwise the full
                // path tells them apart.
                const bool unique = std::count_if(host.controls().begin(), host.controls().end(),
                                                  [&](const Control& x) { return leafName(x) == leaf; }) == 1;
                return c.path + " is hidden; it has no effect until " + (unique ? leaf : other.path) + " is " +
                       (popup ? other.choiceList.at(std::size_t(v) - 1) : std::string(v ? "on" : "off"));
            }
        }
    }
    // Reached when no single change of Mode, another popup or a checkbox shows the control.
    // Combinations of two changes are not tried.
    return c.path + " is hidden; a hidden control has no effect on the drawing until it is shown";
}

}  // namespace

// Sends the update without a frame, which sendOnProject takes as the composition's first frame.
void openEffect(Host& host) { require(sendUpdateParamsUI(host), "the interface update"); }

// The parameter change goes first, so the interface update sees what the module did in answer to
// it. If the first command fails, require throws and the update is not sent. No frame means the
// composition's first.
void announceChange(Host& host, const Control& c, std::optional<int> frame) {
    CommandOptions options;
    options.frame = frame;
    if (c.def.flags & PF_ParamFlag_SUPERVISE) {
        require(sendUserChangedParam(host, c.index, options), "the parameter change of " + c.path);
    }
    require(sendUpdateParamsUI(host, options), "the interface update");
}

std::string quoteHint(const std::vector<Control>& controls, const std::string& word, const std::string& next) {
    // Only a word without '=' followed by one with it can be a split name, as in "Trim" followed
    // by "Paths/End=100".
    if (word.find('=') != std::string::npos || next.find('=') == std::string::npos) return "";
    const std::string joined = word + " " + next;
    try {
        // Resolving is only a probe: the hint is given when the joined text names a real control.
        // Otherwise the empty result lets the caller go on to its own error for the word.
        resolveControl(controls, splitAssignment(joined).first);
    } catch (const Error&) {
        return "";
    }
    return quoteMessage(word, next);
}

std::string quoteMessage(const std::string& word, const std::string& next) {
    return "\"" + word + "\" and \"" + next + "\" arrived as two words: a control name with a space must be quoted as one, "
           "e.g. \"" + word + " " + next + "\"";
}

void setControls(Host& host, const std::vector<std::string>& assignments, std::vector<std::string>* notes,
                 std::optional<int> frame) {
    // All neighbouring pairs are checked before the first value is set, so a missing quote changes
    // nothing. Writing i + 1 < size() also keeps an empty list from wrapping below zero.
    for (std::size_t i = 0; i + 1 < assignments.size(); ++i) {
        const std::string hint = quoteHint(host.controls(), assignments[i], assignments[i + 1]);
        if (!hint.empty()) throw Error(hint);
    }
    // A copy, not a reference: the loop below changes the live effect, and the notes at the end
    // compare against how it was.
    const EffectInstance before = effectInstance(host.project());
    // Holds the last value asked for each control without keys. Values that became keys are not
    // entered.
    std::map<A_long, ControlValue> asked;
    for (const std::string& text : assignments) {
        auto [timedName, valueText] = splitAssignment(text);
        auto [name, at] = splitTimedName(timedName, host.project().comp.timeline);
        // A time written in the assignment wins over the one given for the whole call.
        if (!at) at = frame;
        const Control& c = resolveControl(host.controls(), name);
        if (c.type == ControlType::Button) {
            throw Error(c.path + " is a button and holds no value; press it with: spanlet-host press FILE " +
                        quoted(c.path));
        }
        EffectInstance& effect = effectInstance(host.project());
        const Layer& layer = effectLayer(host.project());
        const ControlValue value = parseValue(currentControl(c, effect), valueText, layer.width, layer.height);
        // An animated control takes the value as a key and needs a time. For one without keys the
        // value is stored unanimated, and the time only sets the frame at which the change is
        // announced.
        if (auto keys = effect.keys.find(c.id); keys != effect.keys.end()) {
            if (!at) {
                throw Error(c.path + " is animated (" + std::to_string(keys->second.size()) +
                            " keys), so a value needs a time, where the host would add a key: use spanlet-host key "
                            "FILE \"" + c.path + "@TIME=" + valueText + "\" (or set --at TIME)");
            }
            Keyframe key = makeKey(c.path, c.type, *at, value, KeyStyle{});
            // A key already at this frame keeps its interpolation and gets only the new value; the
            // default style applies to new keys alone.
            for (const Keyframe& k : keys->second) {
                if (k.frame == *at) key = k, key.value = value;
            }
            putKey(keys->second, key);
        } else {
            effect.values[c.id] = value;
            asked[c.id] = value;
        }
        auto st = effect.states.find(c.id);
        if (notes && st != effect.states.end() && st->second.expression) {
            notes->push_back(c.path + " is driven by its expression " + *st->second.expression +
                             "; the stored value changes, the expression decides what is drawn");
        }
        // Announced after each assignment rather than once at the end, so the next value is parsed
        // against the control as the module has just left it.
        announceChange(host, c, at);
    }
    if (!notes) return;
    const EffectInstance& after = effectInstance(host.project());
    const Control* mode = modeControl(host.controls());
    for (const Control& c : host.controls()) {
        auto it = asked.find(c.id);
        // Only controls set in this call get the hidden note, as finding its text can mean many
        // trial commands.
        if (it != asked.end() && hiddenNow(host.controls(), c, after)) notes->push_back(hiddenNote(host, c));
        // A value the module moved away from what was asked for (or from what it was): say why.
        if (c.type != ControlType::Float) continue;
        // Controls nobody asked about are compared with their value before the call, so a slider
        // the module moved on its own is noted too. If 150 was asked and the module allows 0 to
        // 100, the note says 150 became 100.
        const ControlValue wanted = it != asked.end() ? it->second : currentValue(c, before);
        const ControlValue now = currentValue(c, after);
        if (wanted == now) continue;
        const FloatRange r = floatRange(c, after);
        // The current Mode's name is given as the one setting the limit, again with the popup
        // value less 1 as index; without a Mode control it is "the module".
        const std::string who =
            mode ? mode->choiceList.at(std::size_t(currentValue(*mode, after).integer) - 1) : std::string("the module");
        notes->push_back(c.path + ": " + formatValue(c, wanted) + " became " + formatValue(c, now) + ": " + who +
                         " allows " + leafName(c) + " " + formatNumber(r.validMin) + " to " + formatNumber(r.validMax));
    }
}

namespace {

// "; did you mean \"Create Nulls\"?" for a button's path or name within two edits, in any case.
std::string nearestButton(const std::vector<Control>& controls, const std::string& name) {
    // The cast to unsigned char is needed because std::tolower is undefined for negative values,
    // which a plain char can hold for non-ASCII bytes.
    auto lower = [](std::string s) {
        for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const Control& c : controls) {
        if (c.type != ControlType::Button) continue;
        const std::string leaf = c.path.substr(c.path.rfind('/') + 1);
        // Takes the first button in control order within two edits, not the closest of all.
        // "craete nulls" still finds "Create Nulls", by its path or by its last part alone.
        if (std::min(editDistance(lower(name), lower(c.path)), editDistance(lower(name), lower(leaf))) <= 2) {
            return "; did you mean " + quoted(c.path) + "?";
        }
    }
    return "";
}

}  // namespace

std::string pressButton(Host& host, const std::string& name, std::optional<int> frame) {
    // Collected up front because both errors below list the buttons.
    std::string buttons;
    for (const Control& other : host.controls()) {
        if (other.type == ControlType::Button) buttons += (buttons.empty() ? "" : ", ") + quoted(other.path);
    }
    // Only a button can be pressed, so those are the candidates worth naming.
    const Control* found = nullptr;
    // The resolver's own message is replaced, since it speaks of controls in general and here only
    // buttons can be meant.
    try {
        found = &resolveControl(host.controls(), name);
    } catch (const Error&) {
        throw Error("no button is named " + quoted(name) + nearestButton(host.controls(), name) + "; the buttons are " +
                    buttons);
    }
    const Control& c = *found;
    if (c.type != ControlType::Button) {
        throw Error(c.path + " is a " + typeName(c.type) + ", not a button; the buttons are " + buttons);
    }
    CommandOptions options;
    options.frame = frame;
    // Sent whether or not the button has the supervise flag, unlike in announceChange: the command
    // is the press itself. The interface update follows for what the press changed.
    require(sendUserChangedParam(host, c.index, options), c.path);
    require(sendUpdateParamsUI(host, options), "the interface update");
    return c.path;
}

std::string undoStep(Host& host) {
    // Copied before undoLast changes the project, as the redo step is worked out from the
    // difference.
    const Project before = host.project();
    std::string name = undoLast(host.project(), host.controls());
    // The module answers before the difference is taken, so whatever it changes in response
    // becomes part of the redo step as well.
    openEffect(host);
    // What redo puts back: the project as it was before this undo, whatever the step kept.
    UndoGroup redo = differenceStep(name, host.project(), before, host.controls());
    host.project().redo.push_back(std::move(redo));
    return name;
}

std::string redoStep(Host& host) {
    const Project before = host.project();
    std::string name = redoLast(host.project(), host.controls());
    openEffect(host);
    // Mirrors undoStep. In both, differenceStep gets the earlier state first and the later one
    // second; here the copy is the earlier one, there it is the later.
    host.project().undo.push_back(differenceStep(name, before, host.project(), host.controls()));
    return name;
}

// Names are tried before numbers, so a layer called "3" is found by that text even when it is not
// the third. The reference points into the project's layer list and holds only until that list is
// changed.
Layer& resolveLayer(Project& project, const std::string& name) {
    std::vector<std::size_t> named;
    for (std::size_t i = 0; i < project.comp.layers.size(); ++i) {
        if (displayName(project.comp.layers[i]) == name) named.push_back(i);
    }
    if (named.size() == 1) return project.comp.layers[named.front()];
    if (named.size() > 1) {
        std::string which;
        for (std::size_t k = 0; k < std::min(named.size(), kLayersListed); ++k) {
            which += (which.empty() ? "" : ", ") + std::to_string(named[k] + 1);
        }
        if (named.size() > kLayersListed) which += " and " + std::to_string(named.size() - kLayersListed) + " more";
        throw Error("layer name " + quoted(name) + " is ambiguous: layers " + which +
                    " have it; give the layer's number instead:" + layerList(project));
    }
    std::size_t number = 0;
    auto [ptr, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    // The number must use up the whole text: "3a" stops early, "0" is below the first layer, and
    // an empty or overflowing text sets ec. All of these end in the error below.
    if (ec == std::errc() && ptr == name.data() + name.size() && number >= 1 && number <= project.comp.layers.size()) {
        return project.comp.layers[number - 1];
    }
    throw Error("no layer is named " + quoted(name) + " and it is not a layer number 1 to " +
                std::to_string(project.comp.layers.size()) + "; the layers are:" + layerList(project));
}

// Checks the whole position before touching the layer, so a refused text changes nothing. Only the
// project is changed; no command goes to the module.
void moveLayer(Project& project, const std::string& layerName, const std::string& position, std::optional<int> frame,
               const KeyStyle& style) {
    Layer& layer = resolveLayer(project, layerName);
    if (!layer.effects.empty()) {
        throw Error("layer " + quoted(displayName(layer)) +
                    " carries the effect and stays at the composition's origin in this host; move a null instead");
    }
    auto comma = position.find(',');
    double xy[2];
    bool ok = comma != std::string::npos;
    // Split at the first comma, so "1,2,3" leaves "2,3" as the second part, which fails below
    // because it is not one whole number.
    const std::string parts[2] = {ok ? position.substr(0, comma) : "", ok ? position.substr(comma + 1) : ""};
    for (int i = 0; ok && i < 2; ++i) {
        const char* begin = parts[i].data();
        // std::from_chars does not accept a leading plus sign, so it is stepped over to let "+5"
        // be read as 5.
        if (!parts[i].empty() && *begin == '+') ++begin;
        auto [ptr, ec] = std::from_chars(begin, parts[i].data() + parts[i].size(), xy[i]);
        // The finite test is needed because std::from_chars also reads "inf" and "nan". Once one
        // part fails, the loop stops and xy is not used.
        ok = !parts[i].empty() && ec == std::errc() && ptr == parts[i].data() + parts[i].size() &&
             std::isfinite(xy[i]) && std::fabs(xy[i]) <= kCoordinateLimit;
    }
    if (!ok) {
        throw Error("position " + quoted(position) +
                    " is not x,y in composition pixels, each -32767 to 32767 (e.g. 480,270)");
    }
    // With a time the move becomes a key, the first one if the layer had none, and the layer's
    // unanimated position stays as it was.
    if (frame) {
        ControlValue v;
        v.point = A_FloatPoint{xy[0], xy[1]};
        putKey(layer.positionKeys, makeKey("Position of layer " + quoted(displayName(layer)), ControlType::Point, *frame,
                                           v, style));
        return;
    }
    // An unanimated position would not show on a layer whose keys decide where it is, so the move
    // is refused instead of stored.
    if (!layer.positionKeys.empty()) {
        throw Error("layer " + quoted(displayName(layer)) + " has " + std::to_string(layer.positionKeys.size()) +
                    " Position keys, so a move needs a time: spanlet-host move FILE LAYER x,y --at TIME");
    }
    layer.position = A_FloatPoint{xy[0], xy[1]};
}

// Lines come in a fixed order: layers added or moved, layers removed, controls, then undo steps.
// Equal projects give an empty list.
std::vector<std::string> describeChanges(const Project& before, const Project& after,
                                         const std::vector<Control>& controls) {
    std::vector<std::string> out;
    // By id through an index: a project of 100,000 layers is compared in one pass, not 10^10 steps.
    std::unordered_map<int, const Layer*> was, is;
    // The maps hold pointers into the two projects, which are const here and outlive the maps.
    for (const Layer& l : before.comp.layers) was[l.id] = &l;
    for (const Layer& l : after.comp.layers) is[l.id] = &l;
    for (const Layer& l : after.comp.layers) {
        auto found = was.find(l.id);
        // Layers are matched by id, so neither a new name nor a new place in the list makes a
        // layer look added or removed.
        if (found == was.end()) {
            out.push_back("added layer " + quoted(displayName(l)) + " (" + kindName(l.kind) + ") at " +
                          pointText(l.position));
        } else if (found->second->position.x != l.position.x || found->second->position.y != l.position.y) {
            out.push_back("moved layer " + quoted(displayName(l)) + ": " + pointText(found->second->position) + " -> " +
                          pointText(l.position));
        }
        // Keys are compared only for layers present on both sides; an added layer is reported with
        // its position alone.
        if (found != was.end() && found->second->positionKeys != l.positionKeys) {
            std::string keys;
            for (const Keyframe& k : l.positionKeys) {
                keys += ' ';
                keys += std::to_string(k.frame);
                keys += '=';
                keys += pointText(k.value.point);
            }
            out.push_back("layer " + quoted(displayName(l)) + " Position: " +
                          (l.positionKeys.empty() ? std::string("no keys")
                                                  : countOf((long long)l.positionKeys.size(), "key") + ":" + keys));
        }
    }
    for (const Layer& l : before.comp.layers) {
        if (!is.count(l.id)) out.push_back("removed layer " + quoted(displayName(l)));
    }
    const Layer* a = findEffectLayer(before);
    const Layer* b = findEffectLayer(after);
    // Controls can be compared only when both projects have an effect layer; the first effect on
    // each is used.
    if (a && b) {
        for (const Control& c : controls) describeControls(c, a->effects.front(), b->effects.front(), out);
    }
    // Only steps beyond the earlier count are named, so going from 3 steps to 5 lists the last
    // two, and a list that shrank or kept its length lists none.
    if (after.undo.size() > before.undo.size()) {
        for (std::size_t i = before.undo.size(); i < after.undo.size(); ++i)
            out.push_back("undo step " + quoted(after.undo[i].name) + " recorded");
    }
    return out;
}

}  // namespace hostsim
