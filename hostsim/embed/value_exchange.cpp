// What the host hands the module about the effect's controls and takes back from its answer.
#include "embed/value_exchange.h"

#include <cmath>
#include <optional>

#include "embed/frame_params.h"
#include "project/evaluated_effect.h"

namespace hostsim {

namespace {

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

}  // namespace

void exchangeValues(Project& project, const std::vector<Control>& controls, int frame,
                    const std::function<void(PF_ParamDef**)>& send, std::vector<std::string>& problems) {
    const Layer& layer = effectLayer(project);
    const int width = layer.width, height = layer.height;
    const EffectInstance seen = evaluatedEffect(project, controls, nullptr, frame);
    const PF_LayerDef noPixels{};
    ParamBlock params(controls, seen, noPixels, Downsample{}, width, height);
    // What was sent, read back the same way: a keyed control handed back unchanged is no edit.
    ParamBlock sent(controls, seen, noPixels, Downsample{}, width, height);
    send(params.data());

    // Looked up again: the command may have added layers in front of the effect's.
    EffectInstance& effect = effectInstance(project);
    for (const Control& c : controls) {
        const PF_ParamDef& d = params.at(c.index);
        if (!(d.uu.change_flags & PF_ChangeFlag_CHANGED_VALUE) || !holdsValue(c.type)) continue;
        ControlValue value = currentValue(c, effect);
        std::optional<FloatRange> range = c.type == ControlType::Float ? effect.states[c.id].range : std::nullopt;
        if (std::string why = takeBack(c, d, &value, &range); !why.empty()) {
            problems.push_back("the module handed back " + c.path + " with " + why + "; not taken");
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
}

}  // namespace hostsim
