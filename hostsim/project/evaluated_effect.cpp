// The effect's values at a frame as the host evaluates them: keys interpolated, tying expressions
// followed to the layers they name.
#include "project/evaluated_effect.h"

#include <algorithm>

#include "project/expression.h"
#include "support/utf_text.h"

namespace hostsim {

namespace {

// The topmost layer the host shows under this name, as thisComp.layer(name) finds it.
const Layer* layerNamed(const Project& project, const std::u16string& name) {
    for (const Layer& layer : project.comp.layers) {
        // Compared as UTF-16 because the expression parser returns the name that way, and its
        // escapes can produce lone surrogates.
        if (utf8ToUtf16(displayName(layer)) == name) return &layer;
    }
    return nullptr;
}

}  // namespace

// Works on a copy in two passes, keys first and expressions second, so on a point that has both
// the expression wins. The project itself is not changed.
EffectInstance evaluatedEffect(const Project& project, const std::vector<Control>& controls,
                               std::vector<std::string>* notes, std::optional<int> frame) {
    EffectInstance effect = effectInstance(project);
    const Timeline& timeline = project.comp.timeline;
    const int at = frame.value_or(timeline.startFrame);
    for (const Control& c : controls) {
        const std::vector<Keyframe>* keys = controlKeys(c, effect);
        // A control without keys keeps its stored value.
        if (!keys) continue;
        ControlValue v = valueAt(*keys, c.type, at, framesPerSecond(timeline.rate));
        if (c.type == ControlType::Float) {
            const FloatRange r = floatRange(c, effect);
            // Only sliders are clamped; other kinds take the interpolated value as it comes.
            v.number = std::clamp<double>(v.number, r.validMin, r.validMax);
        }
        effect.values[c.id] = v;
    }
    for (const Control& c : controls) {
        auto st = effect.states.find(c.id);
        if (st == effect.states.end() || !st->second.expression) continue;
        const std::string& text = *st->second.expression;
        // Read after the first pass, so for a keyed control this is its value at the frame, and
        // the note below quotes that.
        const ControlValue stored = currentValue(c, effect);
        std::string why;
        if (c.type != ControlType::Point) {
            why = "this host evaluates expressions on point controls only";
        } else if (auto name = parseLayerToComp(text, &why)) {
            if (const Layer* target = layerNamed(project, *name)) {
                // The target's position is taken at the same frame as the keys above, so an
                // animated layer carries the point along. The continue then skips the note.
                effect.values[c.id].point = positionAt(*target, timeline, at);
                continue;
            }
            why = "no layer is named \"" + utf16ToUtf8(*name) + "\"";
        }
        // Reached only when the expression gave no value; why then holds the control's kind, the
        // parser's complaint or the unknown layer name. Without notes the fallback is silent.
        if (notes) {
            notes->push_back(c.path + ": expression " + text + " is not evaluated (" + why + "); the stored value " +
                             formatValue(c, stored) + " is used");
        }
    }
    return effect;
}

}  // namespace hostsim
