// Fuzz target: sequences of control changes, button presses, interface updates, undos, renames, moves and small renders.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cairo_counter.h"
#include "actions/effect_commands.h"
#include "fuzz_support.h"
#include "host/param_index.h"
#include "project/project.h"
#include "render/frame_render.h"
#include "project/undo.h"

namespace {

using hostsim::Control;
using hostsim::ControlType;
using hostsim::EffectInstance;
using hostsim::Project;

// An input byte modulo kOps picks the operation, so kOps stays last as the count. Reordering or
// adding entries changes what saved inputs do.
enum Op { kSet, kPressCreateNulls, kPressSwapColors, kUpdate, kUndo, kRename, kMove, kRender, kFault, kOps };

// A position this host stores: it keeps points within +-32767 pixels.
double coordinate(fuzz::Input& in) { return std::max(-32767, int(in.i16())); }

// The state of one run. The project and effect are looked up at each use instead of being kept,
// because commands and undos change the project between uses.
struct Sequence {
    hostsim::Host& host;
    hostsim::FaultPlan nextFault;  // for the next command only
    int step = 0;

    const std::vector<Control>& controls() const { return host.controls(); }
    // Control indices count from 1, so index 1 is controls()[0]; index 0 wraps round and throws
    // from at().
    const Control& control(int index) const { return controls().at(std::size_t(index) - 1); }
    Project& project() { return host.project(); }
    EffectInstance& effect() { return hostsim::effectInstance(project()); }
    hostsim::ControlValue value(int index) { return hostsim::currentValue(control(index), effect()); }
    // A control with no recorded state counts as shown.
    bool hidden(int index) {
        auto it = effect().states.find(control(index).id);
        return it != effect().states.end() && it->second.hidden;
    }
    std::string where(const std::string& what) const { return "step " + std::to_string(step) + ", " + what; }

    // One command with the pending fault, checked; true when none of its calls failed (a planned
    // failure past its last call fails nothing).
    template <class Send>
    bool send(const std::string& what, Send s) {
        // The fault is taken and cleared before the command runs, so it cannot reach a later one.
        // The count is reset here too, so nothing counted earlier carries over.
        hostsim::CommandOptions o;
        o.faults = nextFault;
        nextFault.clear();
        sweep::resetCairoCount();
        const hostsim::CommandReport report = s(o);
        fuzz::checkCommand(report, where(what));
        // The report is checked even after an injected failure; the result only tells callers
        // whether the command's effects can be checked as well.
        return !fuzz::injected(report);
    }

    void expectHidden(int index, bool hide, const std::string& after) {
        // The message names the state found, which is the opposite of the one expected.
        if (hidden(index) != hide) {
            fuzz::broken(where(after + ": " + control(index).path + (hide ? " is shown" : " is hidden")));
        }
    }

    // The visibility and Curvature range an interface update leaves, by Mode.
    void checkUpdate() {
        // Relies on the indices from Left to Bottom being consecutive.
        for (int i = spanlet::kParamLeft; i <= spanlet::kParamBottom; ++i) expectHidden(i, true, "interface update");
        // Mode counts from 1: 1 is Line, and 2 and up are Arc or Pipe.
        const A_long mode = value(spanlet::kParamMode).integer;
        const hostsim::FloatRange range = hostsim::floatRange(control(spanlet::kParamCurvature), effect());
        if (mode < 2) {
            if (range.validMin != -1000 || range.validMax != 1000) fuzz::broken(where("Line Curvature range"));
            // With Uniform Curvature on, nothing is asked of the end curvature here; checkReaction
            // covers it when that control changes.
            if (value(spanlet::kParamUniformCurvature).integer == 0)
                expectHidden(spanlet::kParamCurvatureEnd, false, "interface update");
            expectHidden(spanlet::kParamUniformCurvature, false, "interface update");
            expectHidden(spanlet::kParamHandlesGroup, false, "interface update");
        } else {
            if (range.validMin != 0 || range.validMax != 100) fuzz::broken(where("Arc or Pipe Curvature range"));
            const double c = value(spanlet::kParamCurvature).number;
            // Written as a negation so that a NaN fails too. A curvature such as -500, allowed for
            // a Line, must be within 0..100 once the update is done.
            if (!(c >= 0 && c <= 100)) fuzz::broken(where("Curvature " + std::to_string(c) + " outside 0..100"));
            expectHidden(spanlet::kParamUniformCurvature, true, "interface update");
            expectHidden(spanlet::kParamCurvatureEnd, true, "interface update");
            expectHidden(spanlet::kParamHandlesGroup, true, "interface update");
        }
        expectHidden(spanlet::kParamAdditionalLines, mode == 3, "interface update");
    }

    // The show/hide reaction the change of a supervised control makes.
    void checkReaction(int index) {
        // Reads the value after the command. Controls other than the three below have no reaction
        // to check.
        const A_long v = value(index).integer;
        if (index == spanlet::kParamUniformCurvature)
            expectHidden(spanlet::kParamCurvatureEnd, v == 1, "Uniform Curvature changed");
        if (index == spanlet::kParamGradientType)
            expectHidden(spanlet::kParamSmoothness, v == 1, "Gradient Type changed");
        if (index == spanlet::kParamSymmetrical)
            expectHidden(spanlet::kParamInheritSymmetry, v == 0, "Symmetrical changed");
    }

    // The resulting state is checked only when no call failed, since an interrupted update need
    // not have set everything.
    void update() {
        if (send("interface update", [&](const auto& o) { return hostsim::sendUpdateParamsUI(host, o); })) checkUpdate();
    }

    void change(int index) {
        // Copied before the command, which may alter the colours, the layers and the undo list
        // that the checks below compare.
        const hostsim::ControlValue startColor = value(spanlet::kParamGradientStartColor),
                                    endColor = value(spanlet::kParamGradientEndColor);
        const std::size_t layers = project().comp.layers.size(), steps = project().undo.size();
        const bool clean = send("change of " + control(index).path,
                                [&](const auto& o) { return hostsim::sendUserChangedParam(host, index, o); });
        if (!clean) return;
        checkReaction(index);
        if (index == spanlet::kParamSwapColors && !(value(spanlet::kParamGradientStartColor) == endColor &&
                                                    value(spanlet::kParamGradientEndColor) == startColor)) {
            fuzz::broken(where("Swap Colors did not exchange the colours"));
        }
        if (index == spanlet::kParamCreateNulls) {
            // One press adds two layers but exactly one undo step, so a single undo must take back
            // both nulls.
            if (project().comp.layers.size() != layers + 2) fuzz::broken(where("Create Nulls did not add two nulls"));
            if (project().undo.size() != steps + 1 || project().undo.back().name != "Tie Nulls") {
                fuzz::broken(where("Create Nulls made no \"Tie Nulls\" step"));
            }
        }
    }

    // Stores a value as the host would, then sends the change if the control is supervised, then
    // updates the interface. A pending fault goes to the first of these commands, so after a
    // supervised change the update runs without it.
    void set(fuzz::Input& in) {
        const int index = 1 + in.u8() % int(controls().size());
        const Control& c = control(index);
        hostsim::ControlValue v = value(index);
        // Values as a host stores them: within the registered ranges, one of the choices.
        switch (c.type) {
            case ControlType::Float: {
                const PF_FloatSliderDef& f = c.def.u.fs_d;
                // Dividing by 65535 makes both ends reachable: 0 gives the minimum and 65535 the
                // maximum.
                v.number = f.valid_min + (f.valid_max - f.valid_min) * (in.u16() / 65535.0);
                break;
            }
            // With three choices, byte 7 gives 1 + 7 % 3, which is choice 2.
            case ControlType::Popup: v.integer = 1 + in.u8() % A_long(c.choiceList.size()); break;
            case ControlType::Checkbox: v.integer = in.u8() % 2; break;
            case ControlType::Color: {
                const std::uint32_t bits = in.u32();
                // Alpha is fixed at 255, so the top byte of bits is read but not used.
                v.color = PF_Pixel{255, A_u_char(bits >> 16), A_u_char(bits >> 8), A_u_char(bits)};
                break;
            }
            // Braces evaluate left to right, so x is read from the input before y.
            case ControlType::Point: v.point = A_FloatPoint{coordinate(in), coordinate(in)}; break;
            default: break;
        }
        // Buttons and groups store nothing, but a supervised one is still sent below. The value
        // goes in first because change and checkReaction read it back.
        if (hostsim::holdsValue(c.type)) effect().values[c.id] = v;
        if (c.def.flags & PF_ParamFlag_SUPERVISE) change(index);
        update();
    }

    void undo() {
        if (project().undo.empty()) return;
        hostsim::undoLast(project(), controls());
        // Undoing can bring back other values, so visibility and ranges are brought in line again.
        update();
    }

    // Layer, source and effect names as users type them: quotes, backslashes, any bytes.
    void rename(fuzz::Input& in) {
        // Names are written straight into the project, so a rename adds no undo step and takes no
        // pending fault.
        const int which = in.u8() % 3;
        const std::string text = in.text(in.u8() % 48);
        if (which == 0) hostsim::effectLayer(project()).name = text;
        if (which == 1) hostsim::effectLayer(project()).sourceName = text;
        if (which == 2) effect().name = text;
    }

    void move(fuzz::Input& in) {
        auto& layers = project().comp.layers;
        hostsim::Layer& layer = layers[in.u8() % layers.size()];
        // Both coordinates are read before the layer is judged, so a skipped move uses up the same
        // input as a real one.
        const double x = coordinate(in), y = coordinate(in);
        // The effect's own layer stays at the origin in this host.
        if (&layer != hostsim::findEffectLayer(project())) layer.position = A_FloatPoint{x, y};
    }

    void render() {
        hostsim::RenderSettings rs;
        rs.layerWidth = 40;
        rs.layerHeight = 30;
        // Rendering does not go through send, so it takes and clears the pending fault itself.
        rs.options.faults = nextFault;
        nextFault.clear();
        std::vector<std::string> notes;
        // Renders an evaluated copy of the effect. The notes are dropped here because
        // checkExpressions evaluates again after the step.
        const EffectInstance seen = hostsim::evaluatedEffect(project(), controls(), &notes);
        sweep::resetCairoCount();
        const hostsim::RenderResult r = hostsim::renderFrame(host, seen, rs);
        fuzz::checkCommand(r.report, where("render"));
    }

    // Every expression the module wrote names a layer the project has: the names were escaped so
    // that the host reads them back as they are.
    void checkExpressions() {
        std::vector<std::string> notes;
        hostsim::evaluatedEffect(project(), controls(), &notes);
        // Only the first note is reported; a single one is enough to fail.
        if (!notes.empty()) fuzz::broken(where(notes.front()));
    }
};

}  // namespace

// The fuzzer calls this once before any input, so work done on the first call of host() is not
// charged to an input.
extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzz::host();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Input in(data, size);
    hostsim::Host& host = fuzz::host();
    hostsim::ProjectSettings settings;
    settings.width = 320;
    settings.height = 240;
    // The host is shared by all inputs, so each starts with a new project; otherwise a finding
    // would depend on the inputs run before it.
    host.project() = hostsim::newProject(host.controls(), settings);

    Sequence s{host, {}};
    // A host updates the interface once the effect is applied.
    s.update();
    // At most 64 steps, which bounds the time one input can take.
    while (!in.done() && s.step < 64) {
        ++s.step;
        // Byte 13 gives 13 % 9 = 4, an undo.
        switch (in.u8() % kOps) {
            case kSet: s.set(in); break;
            case kPressCreateNulls:
                // Presses are sent without the interface update that set adds, so that state is
                // exercised as well.
                s.change(spanlet::kParamCreateNulls);
                break;
            case kPressSwapColors:
                s.change(spanlet::kParamSwapColors);
                break;
            case kUpdate: s.update(); break;
            case kUndo: s.undo(); break;
            case kRename: s.rename(in); break;
            case kMove: s.move(in); break;
            case kRender: s.render(); break;
            // Picks one of the first 96 calls to fail. The plan waits through renames and moves
            // until a command or render takes it, and a second fault step replaces it.
            case kFault: s.nextFault = {hostsim::failCallAt(in.u8() % 96, PF_Err_OUT_OF_MEMORY)}; break;
            default: break;
        }
        s.checkExpressions();
    }
    // Undoing every step gives back the project as it was applied: the effect's layer alone, and
    // no expression on Start or End.
    while (!host.project().undo.empty()) hostsim::undoLast(host.project(), host.controls());
    if (host.project().comp.layers.size() != 1) fuzz::broken("after undoing everything, layers remain");
    for (int index : {spanlet::kParamStart, spanlet::kParamEnd}) {
        // A state entry may remain after undoing, for visibility for example; only a leftover
        // expression is an error.
        auto it = s.effect().states.find(s.control(index).id);
        if (it != s.effect().states.end() && it->second.expression) {
            fuzz::broken("after undoing everything, " + s.control(index).path + " keeps an expression");
        }
    }
    return 0;
}
