// Keys from the command line: NAME@TIME=VALUE, unkeying, and the commands a host sends for them.
#include "actions/key_actions.h"

#include <algorithm>
#include <map>
#include <set>

#include "support/error.h"
#include "actions/user_actions.h"
#include "support/count_text.h"

namespace hostsim {

namespace {

// Joins the frames in the order they are stored, so keys at 0, 12 and 30 give "0, 12, 30". The
// errors about a missing key use it to show which frames would have worked.
std::string frameList(const std::vector<Keyframe>& keys) {
    std::string list;
    for (const Keyframe& k : keys) list += (list.empty() ? "" : ", ") + std::to_string(k.frame);
    return list;
}

// Removes one key or all; returns the value the stream keeps once it has none left.
std::string removeKeys(std::vector<Keyframe>& keys, std::optional<int> frame, const std::string& what,
                       ControlValue* still, ControlType type, const Timeline& timeline) {
    // Thrown before *still is written, so a caller that passes an empty list ends here with
    // nothing changed.
    if (keys.empty()) throw Error(what + " has no keys");
    if (!frame) {
        *still = valueAt(keys, type, timeline.startFrame, framesPerSecond(timeline.rate));
        // The value to keep and the count are both taken while the keys exist; after clear() there
        // would be nothing to interpolate and the count would read 0.
        const std::string said = "removed " + countOf((long long)keys.size(), "key") + " of " + what;
        keys.clear();
        return said;
    }
    // The value is copied out before erase() invalidates the iterator, and the function returns at
    // once, so the loop never steps from an erased element.
    for (auto it = keys.begin(); it != keys.end(); ++it) {
        if (it->frame != *frame) continue;
        *still = it->value;
        keys.erase(it);
        return "removed the key of " + what + " at frame " + std::to_string(*frame);
    }
    throw Error(what + " has no key at frame " + std::to_string(*frame) + "; its keys are at frames " + frameList(keys));
}

}  // namespace

int frameInComposition(const std::string& text, const Timeline& timeline) {
    const int frame = parseTime(text, timeline);
    // The last frame is inclusive: a start of 0 and a duration of 100 give 99, so frame 100 is
    // refused.
    const int last = timeline.startFrame + timeline.durationFrames - 1;
    if (frame > last) {
        throw Error("time \"" + text + "\" is frame " + std::to_string(frame) + ", after the composition's frames " +
                    std::to_string(timeline.startFrame) + "-" + std::to_string(last));
    }
    return frame;
}

std::pair<std::string, std::optional<int>> splitTimedName(const std::string& text, const Timeline& timeline) {
    const auto at = text.rfind('@');
    // Without an '@' no time is parsed at all. With several, the last one splits: "A@B@12" gives
    // the name "A@B" and the time text "12".
    if (at == std::string::npos) return {text, std::nullopt};
    return {text.substr(0, at), frameInComposition(text.substr(at + 1), timeline)};
}

// Assignments are applied and announced one by one, so each is read against the project as the
// module left it after the one before. An error midway does not take back the keys already put.
void keyControls(Host& host, const std::vector<std::string>& assignments, const KeyStyle& style) {
    const Timeline& timeline = host.project().comp.timeline;
    // Holds control ids, not the names as typed, so two spellings that resolve to one control at
    // one frame still count as a duplicate.
    std::set<std::pair<A_long, int>> given;
    for (const std::string& text : assignments) {
        // NAME@TIME alone keys the value the control has there, before any expression.
        const bool valued = text.find('=') != std::string::npos || text.find('@') == std::string::npos;
        // Only text with an '@' and no '=' skips splitAssignment. Text with neither sign goes
        // through it like an ordinary assignment.
        auto [timedName, valueText] = valued ? splitAssignment(text) : std::pair<std::string, std::string>{text, ""};
        auto [name, frame] = splitTimedName(timedName, timeline);
        if (!frame) {
            throw Error("\"" + text + "\" gives no time; a key is NAME@TIME=VALUE, e.g. \"Trim Paths/End@12=100\" or "
                        "\"End@1.5s=480,270\"");
        }
        const Control& c = resolveControl(host.controls(), name);
        if (!given.insert({c.id, *frame}).second) {
            throw Error(c.path + " is given two keys at frame " + std::to_string(*frame) + "; a control has one key "
                        "per frame");
        }
        EffectInstance& effect = effectInstance(host.project());
        // Checked before effect.keys[c.id] below, since operator[] would create an entry for a
        // control that can hold no keys.
        if (animatable(c.type) == Animatable::No) {
            throw Error(c.path + " is a " + std::string(typeName(c.type)) +
                        " and cannot be animated; keys go on sliders, colours, points, popups and checkboxes");
        }
        const std::vector<Keyframe>* keys = controlKeys(c, effect);
        // Three sources, in this order: the text given, the existing keys interpolated at the
        // frame, or the unanimated value when the control has no keys yet.
        const ControlValue value = valued ? parseValue(currentControl(c, effect), valueText)
                                   : keys ? valueAt(*keys, c.type, *frame, framesPerSecond(timeline.rate))
                                          : currentValue(c, effect);
        Keyframe key = makeKey(c.path, c.type, *frame, value, style);
        // The key is made first, so a style that makeKey refuses throws before operator[] can
        // leave an empty list behind for the control.
        putKey(effect.keys[c.id], key);
        announceChange(host, c, frame);
    }
}

// The change is built on a copy and written back only after the checks on frame and style have
// passed, so those refusals leave the key as it was.
std::string editKey(Host& host, const std::string& name, int frame, std::optional<int> to,
                    const std::optional<KeyStyle>& style) {
    const Control& c = resolveControl(host.controls(), name);
    EffectInstance& effect = effectInstance(host.project());
    auto found = effect.keys.find(c.id);
    // An entry with an empty list counts as no keys, just like a missing entry.
    if (found == effect.keys.end() || found->second.empty()) throw Error(c.path + " has no keys");
    std::vector<Keyframe>& keys = found->second;
    auto key = std::find_if(keys.begin(), keys.end(), [&](const Keyframe& k) { return k.frame == frame; });
    if (key == keys.end()) {
        throw Error(c.path + " has no key at frame " + std::to_string(frame) + "; its keys are at frames " +
                    frameList(keys));
    }
    // A target equal to the key's own frame is no move. With a style it is still accepted as a
    // plain remake: frame 12 to 12 passes here and skips the move below.
    if (!style && (!to || *to == frame)) {
        throw Error("the key of " + c.path + " at frame " + std::to_string(frame) +
                    " is already there: nothing to change (give another frame or a style)");
    }
    Keyframe changed = style ? makeKey(c.path, c.type, frame, key->value, *style) : *key;
    std::string said = "the key of " + c.path + " at frame " + std::to_string(frame);
    if (to && *to != frame) {
        // This runs only when the target differs from the key's frame, so the key being moved
        // cannot match itself.
        if (std::any_of(keys.begin(), keys.end(), [&](const Keyframe& k) { return k.frame == *to; })) {
            throw Error(c.path + " already has a key at frame " + std::to_string(*to) +
                        "; remove that key first, or move this one to another frame");
        }
        changed.frame = *to;
        said += " moved to frame " + std::to_string(*to);
    }
    if (style) {
        // The " and" joins the two parts only when a move was reported too. One interpolation name
        // is given when both sides agree, otherwise one for in and one for out.
        said += std::string(to && *to != frame ? " and" : "") + " made " + interpolationName(changed.in) +
                (changed.in == changed.out ? "" : std::string(" in, ") + interpolationName(changed.out) + " out");
    }
    *key = changed;
    // Checks the list as a whole with the change in it, before the module hears of it.
    checkKeys(keys, c.type, c.path);
    announceChange(host, c, changed.frame);
    return said;
}

// Works on a project and a control list without a host, so no command is sent to the module from
// here.
std::string unkeyControl(Project& project, const std::vector<Control>& controls, const std::string& name,
                         std::optional<int> frame) {
    const Control& c = resolveControl(controls, name);
    EffectInstance& effect = effectInstance(project);
    // Stands in for a missing entry, so that removeKeys raises the same "has no keys" error in
    // both cases.
    std::vector<Keyframe> none;
    auto it = effect.keys.find(c.id);
    std::vector<Keyframe>& keys = it != effect.keys.end() ? it->second : none;
    ControlValue still;
    const std::string said = removeKeys(keys, frame, c.path, &still, c.type, project.comp.timeline);
    // Once the last key is gone the entry itself must go, because setControls takes the mere
    // presence of an entry as animated. The keys reference is dead after the erase. While other
    // keys remain, the stored value is left alone.
    if (keys.empty()) {
        effect.keys.erase(c.id);
        effect.values[c.id] = still;
    }
    return said;
}

std::string unkeyLayer(Project& project, const std::string& name, std::optional<int> frame) {
    Layer& layer = resolveLayer(project, name);
    ControlValue still;
    const std::string said = removeKeys(layer.positionKeys, frame, "Position of layer \"" + displayName(layer) + "\"",
                                        &still, ControlType::Point, project.comp.timeline);
    // As for controls, the kept value is written only when no key is left; until then the keys go
    // on deciding the position.
    if (layer.positionKeys.empty()) layer.position = still.point;
    return said;
}

}  // namespace hostsim
