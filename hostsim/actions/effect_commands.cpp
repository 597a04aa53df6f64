// Interface update and parameter change from the host's side: params[] from the project, the
// tying expressions evaluated, and the values and ranges the module hands back taken over.
#include "actions/effect_commands.h"

#include <algorithm>
#include <cmath>

#include "project/expression.h"
#include "render/frame_render.h"
#include "support/utf_text.h"

namespace hostsim {

namespace {

// The topmost layer the host shows under this name, as thisComp.layer(name) finds it.
const Layer* layerNamed(const Project& project, const std::u16string& name) {
    for (const Layer& layer : project.comp.layers) {
        if (utf8ToUtf16(displayName(layer)) == name) return &layer;
    }
    return nullptr;
}

std::string rangeText(const FloatRange& r) {
    return formatNumber(r.validMin) + " to " + formatNumber(r.validMax);
}

// Why the definition the module handed back cannot be taken, or empty; *value and *range get it.
std::string takeBack(const Control& c, const PF_ParamDef& d, ControlValue* value, std::optional<FloatRange>* range) {
    switch (c.type) {
        case ControlType::Float: {
            const PF_FloatSliderDef& f = d.u.fs_d;
            const FloatRange r{f.valid_min, f.valid_max, f.slider_min, f.slider_max};
            if (!(r.validMin <= r.validMax) || !(r.sliderMin <= r.sliderMax))
                return "an empty valid or slider range";
            // An infinite end cannot be saved (JSON has no infinity) and no slider reaches it.
            if (!std::isfinite(r.validMin) || !std::isfinite(r.validMax) || !std::isfinite(r.sliderMin) ||
                !std::isfinite(r.sliderMax))
                return "a valid or slider range that is not finite";
            if (!std::isfinite(f.value) || f.value < r.validMin || f.value > r.validMax)
                return "the value " + formatNumber(f.value) + " outside its valid range " + rangeText(r);
            value->number = f.value;
            const PF_FloatSliderDef& registered = c.def.u.fs_d;
            const bool asRegistered = r.validMin == registered.valid_min && r.validMax == registered.valid_max &&
                                      r.sliderMin == registered.slider_min && r.sliderMax == registered.slider_max;
            *range = asRegistered ? std::nullopt : std::optional<FloatRange>(r);
            return {};
        }
        case ControlType::Popup:
            if (d.u.pd.value < 1 || d.u.pd.value > A_long(c.choiceList.size()))
                return "choice " + std::to_string(d.u.pd.value) + ", not one of 1 to " + std::to_string(c.choiceList.size());
            value->integer = d.u.pd.value;
            return {};
        case ControlType::Checkbox:
            if (d.u.bd.value != 0 && d.u.bd.value != 1) return "checkbox value " + std::to_string(d.u.bd.value);
            value->integer = d.u.bd.value;
            return {};
        case ControlType::Color: value->color = d.u.cd.value; return {};
        case ControlType::Point:
            value->point = A_FloatPoint{d.u.td.x_value / 65536.0, d.u.td.y_value / 65536.0};
            return {};
        default:
            return {};  // groups and buttons hold nothing to take
    }
}

CommandReport sendOnProject(Host& host, PF_Cmd cmd, const CommandOptions& options, void* extra) {
    const std::vector<Control>& controls = host.controls();
    const Layer& layer = effectLayer(host.project());
    const int width = layer.width, height = layer.height;
    const Timeline& timeline = host.project().comp.timeline;
    const int frame = options.frame.value_or(timeline.startFrame);
    const EffectInstance seen = evaluatedEffect(host.project(), controls, nullptr, frame);
    const PF_LayerDef noPixels{};
    ParamBlock params(controls, seen, noPixels, Downsample{}, width, height);
    // What was sent, read back the same way: a keyed control handed back unchanged is no edit.
    ParamBlock sent(controls, seen, noPixels, Downsample{}, width, height);
    CommandOptions o = options;
    o.layerWidth = width;
    o.layerHeight = height;
    CommandReport report = host.run(cmd, o, params.data(), nullptr, extra);

    // Looked up again: the command may have added layers in front of the effect's.
    EffectInstance& effect = effectInstance(host.project());
    for (const Control& c : controls) {
        const PF_ParamDef& d = params.at(c.index);
        if (!(d.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) || !holdsValue(c.type)) continue;
        ControlValue value = currentValue(c, effect);
        std::optional<FloatRange> range = c.type == ControlType::Float ? effect.states[c.id].range : std::nullopt;
        if (std::string why = takeBack(c, d, &value, &range); !why.empty()) {
            report.problems.push_back("the module handed back " + c.path + " with " + why + "; not taken");
            continue;
        }
        if (c.type == ControlType::Float) effect.states[c.id].range = range;
        auto keyed = effect.keys.find(c.id);
        if (keyed == effect.keys.end()) {
            effect.values[c.id] = value;
            continue;
        }
        // The module marks some values changed on every interface update (a range it sets); a key
        // made from an unchanged value would pile keys up at each command's frame.
        ControlValue before = value;
        std::optional<FloatRange> sentRange;
        if (takeBack(c, sent.at(c.index), &before, &sentRange).empty() && before == value) continue;
        // The key already at this frame keeps its interpolation; a new one is made as the host
        // makes keys: linear, or hold where the control holds only.
        Keyframe key = makeKey(c.path, c.type, frame, value, KeyStyle{});
        for (const Keyframe& k : keyed->second) {
            if (k.frame == frame) key = k, key.value = value;
        }
        putKey(keyed->second, key);
    }
    return report;
}

}  // namespace

EffectInstance evaluatedEffect(const Project& project, const std::vector<Control>& controls,
                               std::vector<std::string>* notes, std::optional<int> frame) {
    EffectInstance effect = effectInstance(project);
    const Timeline& timeline = project.comp.timeline;
    const int at = frame.value_or(timeline.startFrame);
    for (const Control& c : controls) {
        const std::vector<Keyframe>* keys = controlKeys(c, effect);
        if (!keys) continue;
        ControlValue v = valueAt(*keys, c.type, at, framesPerSecond(timeline.rate));
        if (c.type == ControlType::Float) {
            const FloatRange r = floatRange(c, effect);
            v.number = std::clamp<double>(v.number, r.validMin, r.validMax);
        }
        effect.values[c.id] = v;
    }
    for (const Control& c : controls) {
        auto st = effect.states.find(c.id);
        if (st == effect.states.end() || !st->second.expression) continue;
        const std::string& text = *st->second.expression;
        const ControlValue stored = currentValue(c, effect);
        std::string why;
        if (c.type != ControlType::Point) {
            why = "this host evaluates expressions on point controls only";
        } else if (auto name = parseLayerToComp(text, &why)) {
            if (const Layer* target = layerNamed(project, *name)) {
                effect.values[c.id].point = positionAt(*target, timeline, at);
                continue;
            }
            why = "no layer is named \"" + utf16ToUtf8(*name) + "\"";
        }
        if (notes) {
            notes->push_back(c.path + ": expression " + text + " is not evaluated (" + why + "); the stored value " +
                             formatValue(c, stored) + " is used");
        }
    }
    return effect;
}

CommandReport sendUpdateParamsUI(Host& host, const CommandOptions& options) {
    return sendOnProject(host, PF_Cmd_UPDATE_PARAMS_UI, options, nullptr);
}

CommandReport sendUserChangedParam(Host& host, PF_ParamIndex index, const CommandOptions& options) {
    PF_UserChangedParamExtra extra{index};
    return sendOnProject(host, PF_Cmd_USER_CHANGED_PARAM, options, &extra);
}

}  // namespace hostsim
