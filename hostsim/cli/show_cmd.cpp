// spanlet-host show: the project as saved, for reading: the composition, each control's value and
// state with its keys and expression, the layers and the undo steps. Numbers are shown as the
// effect controls show them (two decimals at most); --json has them exact.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iostream>

#include "actions/effect_commands.h"
#include "cli/commands.h"
#include "files/project_lock.h"
#include "project/keyframe_file.h"
#include "project/project_state.h"
#include "support/count_text.h"
#include "support/utf_text.h"
#include "project/values.h"

namespace hostsim::cli {

namespace {

void printNotes(const std::vector<std::string>& lines) {
    for (const std::string& line : lines) std::cerr << "spanlet-host: note: " << printable(line) << "\n";
}

// A slider without decimals draws the whole part of a fraction a file holds: both are shown.
std::string shownValue(const Control& c, const EffectInstance& effect) {
    const ControlValue v = currentValue(c, effect);
    std::string text = formatValue(c, v, true);
    if (c.type == ControlType::Float && c.def.u.fs_d.precision == 0 && v.number != std::trunc(v.number)) {
        text += " (" + formatNumber(std::trunc(v.number)) + " drawn)";
    }
    return text;
}

void printKeys(const std::vector<Keyframe>& keys, const Timeline& t,
               const std::function<std::string(const ControlValue&)>& text) {
    for (const Keyframe& k : keys) {
        std::string shape = k.in == k.out ? interpolationName(k.in)
                                          : std::string(interpolationName(k.in)) + " in, " + interpolationName(k.out) + " out";
        if (k.in == Interpolation::Bezier)
            shape += ", ease in " + shortNumber(k.easeIn.speed) + "," + shortNumber(k.easeIn.influence) + "%";
        if (k.out == Interpolation::Bezier)
            shape += ", ease out " + shortNumber(k.easeOut.speed) + "," + shortNumber(k.easeOut.influence) + "%";
        std::printf("      key %d (%s): %s %s\n", k.frame, formatTimecode(k.frame, t).c_str(), text(k.value).c_str(),
                    shape.c_str());
    }
}

// Columns as wide as the longest path and value, so long ones do not push the rest out of line.
std::pair<int, int> columns(const std::vector<Control>& controls, const EffectInstance& effect) {
    int pathWidth = 40, valueWidth = 16;
    for (const Control& c : controls) {
        pathWidth = std::max(pathWidth, int(c.path.size()));
        if (holdsValue(c.type)) valueWidth = std::max(valueWidth, int(shownValue(c, effect).size()));
    }
    return {pathWidth, valueWidth};
}

// One control's line, then its keys, expression and ranges. Group ends are no row of their own:
// the paths already say which group a control is in.
void printControl(const Control& c, const Project& project, const EffectInstance& seen, std::pair<int, int> widths) {
    if (c.type == ControlType::GroupEnd) return;
    const Layer& layer = effectLayer(project);
    const EffectInstance& effect = effectInstance(project);
    const auto it = effect.states.find(c.id);
    const ControlState st = it != effect.states.end() ? it->second : ControlState{};
    const std::vector<Keyframe>* keys = controlKeys(c, effect);
    std::string value, state;
    if (keys) {
        value = countOf((long long)keys->size(), "key");
        state = "animated";
    } else if (holdsValue(c.type)) {
        value = shownValue(c, effect);
        state = currentValue(c, effect) == defaultValue(c, layer.width, layer.height) ? "default" : "changed";
    }
    if (st.hidden) state += state.empty() ? "hidden" : ", hidden";
    std::printf("  %2d  %-*s %-*s %s\n", c.index, widths.first, c.path.c_str(), widths.second, value.c_str(), state.c_str());
    if (keys) printKeys(*keys, project.comp.timeline, [&](const ControlValue& v) { return settableValue(c, v, true); });
    if (st.expression) {
        std::printf("      expression %s -> %s\n", printable(*st.expression).c_str(),
                    formatValue(c, currentValue(c, seen), true).c_str());
    }
    if (c.type == ControlType::Float && st.range) {
        std::printf("      valid range %s to %s, slider %s to %s\n", shortNumber(st.range->validMin).c_str(),
                    shortNumber(st.range->validMax).c_str(), shortNumber(st.range->sliderMin).c_str(),
                    shortNumber(st.range->sliderMax).c_str());
    }
}

void printLayersAndUndo(const Project& project) {
    std::cout << "layers, top first:\n";
    int nameWidth = 40;
    for (const Layer& l : project.comp.layers) nameWidth = std::max(nameWidth, int(printable(displayName(l)).size()) + 2);
    for (std::size_t i = 0; i < project.comp.layers.size(); ++i) {
        const Layer& l = project.comp.layers[i];
        std::printf("  %2zu  %-*s %-5s at %s,%s\n", i + 1, nameWidth, ("\"" + printable(displayName(l)) + "\"").c_str(),
                    kindName(l.kind), shortNumber(l.position.x).c_str(), shortNumber(l.position.y).c_str());
        printKeys(l.positionKeys, project.comp.timeline,
                  [](const ControlValue& v) { return shortNumber(v.point.x) + "," + shortNumber(v.point.y); });
    }
    std::cout << "undo steps, oldest first:" << (project.undo.empty() ? " none" : "") << "\n";
    for (const UndoGroup& g : project.undo) std::cout << "  \"" << printable(g.name) << "\"\n";
}

}  // namespace

void runShow(const std::string& modulePath, const std::string& file, bool json) {
    auto host = startHost(modulePath);
    LoadNotes notes;
    const Project project = [&] {
        ProjectLock lock(file, LockMode::Shared);
        return loadProject(file, host->controls(), &notes);
    }();
    if (json) {
        std::cout << projectStateJson(project, host->controls(), notes).dump(2) << "\n";
        return;
    }
    std::vector<std::string> expressionNotes;
    const EffectInstance seen = evaluatedEffect(project, host->controls(), &expressionNotes);
    printNotes(describeLoadNotes(notes, file));
    printNotes(expressionNotes);
    const Timeline& t = project.comp.timeline;
    const Layer& layer = effectLayer(project);
    std::cout << "composition " << countOf(t.durationFrames, "frame") << ", " << t.startFrame << "-"
              << t.startFrame + t.durationFrames - 1 << " at " << formatFrameRate(t.rate) << " fps ("
              << formatTimecode(t.startFrame + t.durationFrames, t) << ")\n";
    // Names, expressions and undo steps come from the file: control characters are shown escaped.
    std::cout << "layer \"" << printable(layer.name) << "\" (source \"" << printable(layer.sourceName) << "\") "
              << layer.width << "x" << layer.height << ", effect \"" << printable(effectInstance(project).name) << "\"\n";
    const auto widths = columns(host->controls(), effectInstance(project));
    for (const Control& c : host->controls()) printControl(c, project, seen, widths);
    printLayersAndUndo(project);
}

}  // namespace hostsim::cli
