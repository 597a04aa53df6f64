// The swept commands: fresh host, the command's set-up, then the command with the fault plan.
#include "sweep_commands.h"

#include <cctype>
#include <memory>

#include "actions/effect_commands.h"
#include "host/param_index.h"
#include "project/project.h"

namespace sweep {
namespace {

// Both sizes serve the input layer and the project in renderProject, so the two match pixel for
// pixel.
constexpr int kLayerWidth = 96;
constexpr int kLayerHeight = 64;

// A layer with something in every channel, so that compositing behind the drawing shows.
const hostsim::Image& inputLayer() {
    // Built on the first call and kept for the life of the process, so the pointer renderProject
    // stores in its settings stays valid in every run. It is const because all runs share the one
    // image.
    static const hostsim::Image image = [] {
        hostsim::Image im;
        im.width = kLayerWidth;
        im.height = kLayerHeight;
        im.rgba.resize(std::size_t(im.width) * im.height * 4);
        for (int y = 0; y < im.height; ++y) {
            for (int x = 0; x < im.width; ++x) {
                std::uint8_t* p = im.rgba.data() + (std::size_t(y) * im.width + x) * 4;
                // At 96 by 64 the three ramps peak at 190, 189 and 158, so none of them wraps
                // round within a byte.
                p[0] = std::uint8_t(x * 2);
                p[1] = std::uint8_t(y * 3);
                p[2] = std::uint8_t((x + y) & 0xFF);
                // Alpha alternates in squares of 8 pixels: (0,0) gives 96, (8,0) gives 255 and
                // (8,8) gives 96 again. It never reaches zero, so the layer's colour counts at
                // every pixel.
                p[3] = ((x / 8 + y / 8) % 2) ? 255 : 96;
            }
        }
        return im;
    }();
    return image;
}

// The id is captured by value because the returned command runs after this function has ended. The
// host is built inside the run but before during(), so its construction is not counted as the
// command's allocations.
Command about(const char* name, A_long applId) {
    return {name, [applId](const hostsim::FaultPlan& plan) {
                hostsim::Host host(SPANLET_MODULE_PATH);
                hostsim::CommandOptions o;
                o.applId = applId;
                o.faults = plan;
                return during([&] { return host.about(o); });
            }};
}

Command globalSetup() {
    return {"global set-up", [](const hostsim::FaultPlan& plan) {
                hostsim::Host host(SPANLET_MODULE_PATH);
                hostsim::CommandOptions o;
                o.faults = plan;
                Outcome out = during([&] { return host.globalSetup(o); });
                // Version and flags come before anything that can fail.
                if (out.report.out.my_version != 0x000AA001u || out.report.out.out_flags != 0x44 ||
                    out.report.out.out_flags2 != 0x8) {
                    out.problems.push_back("version or flags not reported");
                }
                return out;
            }};
}

// Global set-up goes first with default options and outside during(), so neither the fault plan
// nor the allocation fault touches it; only the parameter set-up is under test.
Command paramsSetup() {
    return {"parameter set-up", [](const hostsim::FaultPlan& plan) {
                hostsim::Host host(SPANLET_MODULE_PATH);
                host.globalSetup();
                hostsim::CommandOptions o;
                o.faults = plan;
                Outcome out = during([&] { return host.paramsSetup(o); });
                // The checks below describe a set-up that stopped early, so a successful run
                // returns before them.
                if (out.report.result == PF_Err_NONE) return out;
                // The first failing add_param ends the set-up at once: nothing is added after
                // it and num_params is not set.
                const auto& calls = out.report.calls;
                // Index of the first call that was made to fail. When the command failed for
                // another reason, such as an allocation fault, no call carries an injected code;
                // the index then ends at calls.size() and the next loop has nothing to look at.
                std::size_t failed = 0;
                while (failed < calls.size() && calls[failed].injected == PF_Err_NONE) ++failed;
                // If the second of three add_param calls fails, failed is 1 and the call at index
                // 2 is reported. Other calls may still follow, since clean-up runs after an error.
                for (std::size_t i = failed + 1; i < calls.size(); ++i) {
                    if (calls[i].name == "add_param") {
                        out.problems.push_back("add_param called again after the set-up failed");
                        break;
                    }
                }
                if (out.report.out.num_params != 0) out.problems.push_back("num_params set by a failed set-up");
                // The groups a stopped set-up leaves open are in registrations the host discards.
                std::erase_if(out.report.problems, [](const std::string& p) {
                    // The match is on the wording of the host's message, so changing that text
                    // means changing it here too. A successful set-up has already returned, so an
                    // unclosed group is still reported there.
                    return p.find("is never closed") != std::string::npos;
                });
                return out;
            }};
}

// Sets one control of the open project's effect as the user left it before the command.
void setInteger(hostsim::Host& host, int index, A_long value) {
    // Indexes count from 1 and the control list from 0, so index 1 reads element 0. Index 0 is not
    // valid: the subtraction would wrap to the largest std::size_t.
    const hostsim::Control& control = host.controls().at(std::size_t(index) - 1);
    hostsim::EffectInstance& effect = hostsim::effectInstance(host.project());
    // Starting from the current value keeps its other fields as they were; only the integer is
    // replaced. The result is stored under the control's id, not under its index.
    hostsim::ControlValue v = hostsim::currentValue(control, effect);
    v.integer = value;
    effect.values[control.id] = v;
}

struct Setting {
    int index;
    A_long value;
};

// The settings are copied into the command and applied anew in each run, because each run gets a
// new host. They are applied before during(), so the sweep sees only the update itself.
Command interfaceUpdate(std::string name, std::vector<Setting> settings) {
    return {std::move(name), [settings](const hostsim::FaultPlan& plan) {
                hostsim::Host& host = freshHost();
                for (const Setting& s : settings) setInteger(host, s.index, s.value);
                hostsim::CommandOptions o;
                o.faults = plan;
                return during([&] { return hostsim::sendUpdateParamsUI(host, o); });
            }};
}

// The new value is in place before the change is announced, so the module reads the state the user
// has just made. A button press has no value to set and passes an empty list.
Command parameterChange(std::string name, int index, std::vector<Setting> settings) {
    return {std::move(name), [index, settings](const hostsim::FaultPlan& plan) {
                hostsim::Host& host = freshHost();
                for (const Setting& s : settings) setInteger(host, s.index, s.value);
                hostsim::CommandOptions o;
                o.faults = plan;
                return during([&] { return hostsim::sendUserChangedParam(host, index, o); });
            }};
}

// Rows of a multiple of four bytes let the module draw straight into the output; others make it
// draw on a surface of cairo's own and copy.
constexpr std::size_t kRowsCairoDrawsInto = 12;
// A padding of 12 keeps a row of four-byte pixels a multiple of four, while 13 leaves a remainder
// of 1: 384 + 12 = 396, but 384 + 13 = 397.
constexpr std::size_t kRowsCairoCannotDrawInto = 13;

Command render(std::string name, std::vector<std::string> assignments, std::size_t rowPadding) {
    return {std::move(name), [assignments, rowPadding](const hostsim::FaultPlan& plan) {
                return renderProject(assignments, plan, rowPadding);
            }};
}

}  // namespace

// Joins the words of a command name into an identifier, with each word capitalised: "About in
// Premiere Pro" becomes "AboutInPremierePro". Any other character ends a word, so "cairo's own"
// becomes "CairoSOwn". Names that differ only in punctuation or spacing come out the same.
std::string testName(const std::string& commandName) {
    std::string name;
    bool upper = true;
    for (char c : commandName) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            // The cast matters because std::toupper is undefined for a negative char.
            name += upper ? char(std::toupper(static_cast<unsigned char>(c))) : c;
            upper = false;
        } else {
            upper = true;
        }
    }
    return name;
}

// Each call replaces the one shared host, so a reference from an earlier call dangles afterwards.
// The new host is constructed before the old one is destroyed, so for a moment both exist.
hostsim::Host& freshHost() {
    static std::unique_ptr<hostsim::Host> host;
    host = std::make_unique<hostsim::Host>(SPANLET_MODULE_PATH);
    host->start();
    return *host;
}

// The project here is a local one built from the host's controls, not the host's own project that
// setInteger changes. All of it is prepared before during(), so only the frame itself is exposed
// to faults.
Outcome renderProject(const std::vector<std::string>& assignments, const hostsim::FaultPlan& plan,
                      std::size_t rowPadding) {
    hostsim::Host& host = freshHost();
    hostsim::ProjectSettings ps;
    ps.width = kLayerWidth;
    ps.height = kLayerHeight;
    hostsim::Project project = hostsim::newProject(host.controls(), ps);
    hostsim::applyAssignments(project, host.controls(), assignments);

    hostsim::RenderSettings rs;
    rs.layerWidth = kLayerWidth;
    rs.layerHeight = kLayerHeight;
    rs.input = &inputLayer();
    rs.rowPadding = rowPadding;
    rs.options.faults = plan;
    // Declared outside the lambda because during() takes only the report from it; the output frame
    // is still needed afterwards.
    hostsim::RenderResult r;
    Outcome o = during([&] {
        r = hostsim::renderFrame(host, hostsim::effectInstance(project), rs);
        return r.report;
    });
    // Converted once the faults are disarmed, and for failed renders too, so a picture alone does
    // not mean that the command succeeded.
    o.picture = hostsim::toImage(r.output);
    return o;
}

// Switches on many optional features at once, so that one render passes through more of the
// module's host calls and gives the sweep more points to fail. Mode and gradient type are inserted
// as they stand, so they must be spelled as the control's choices.
std::vector<std::string> everythingOn(const std::string& mode, const std::string& gradientType) {
    return {"Style/Mode=" + mode,
            "Style/Symmetrical=on",
            "Style/Additional Lines=3",
            "Style/Uniform Curvature=off",
            "Style/Curvature End=30",
            "Style/Stroke/Enable=on",
            "Style/Stroke/Width=4",
            "Style/Handles/Enable=on",
            "Gradient Fill/Enable Gradient=on",
            "Gradient Fill/Gradient Type=" + gradientType,
            "Dashes/Enable Dash=on",
            "Trim Paths/Enable=on",
            "Trim Paths/Start=10",
            "Trim Paths/End=85",
            "Trim Paths/Offset=5",
            "Trim Paths/Multi-Line Params/Easing=Expo",
            "Trim Paths/Multi-Line Params/Order Modifier=Random",
            "Trim Paths/Multi-Line Params/Inherit Symmetry=on",
            "Cap Style=Projecting",
            "Composite Over Original=on"};
}

// Only builds the list; no host exists until a command's run is called. No entry relies on an
// earlier one, so they can run in any order or alone, but not at the same time, since freshHost
// keeps a single host.
std::vector<Command> sweptCommands() {
    return {
        about("About in After Effects", PF_APPL_ID_AFTER_EFFECTS),
        about("About in Premiere Pro", PF_APPL_ID_PREMIERE),
        globalSetup(),
        paramsSetup(),
        render("render with the defaults", {}, kRowsCairoDrawsInto),
        render("render with the defaults, drawn on a surface of cairo's own", {}, kRowsCairoCannotDrawInto),
        render("render Line with everything on", everythingOn("Line", "Linear"), kRowsCairoDrawsInto),
        render("render Line with everything on, drawn on a surface of cairo's own", everythingOn("Line", "Linear"),
               kRowsCairoCannotDrawInto),
        render("render Arc with everything on", everythingOn("Arc", "Radial"), kRowsCairoDrawsInto),
        render("render Pipe with everything on", everythingOn("Pipe", "Linear"), kRowsCairoDrawsInto),
        interfaceUpdate("interface update in Line, Uniform Curvature off",
                        {{spanlet::kParamMode, 1}, {spanlet::kParamUniformCurvature, 0}}),
        interfaceUpdate("interface update in Line, Uniform Curvature on",
                        {{spanlet::kParamMode, 1}, {spanlet::kParamUniformCurvature, 1}}),
        interfaceUpdate("interface update in Arc", {{spanlet::kParamMode, 2}}),
        interfaceUpdate("interface update in Pipe", {{spanlet::kParamMode, 3}}),
        parameterChange("Create Nulls pressed", spanlet::kParamCreateNulls, {}),
        parameterChange("Swap Colors pressed", spanlet::kParamSwapColors, {}),
        parameterChange("Mode changed", spanlet::kParamMode, {{spanlet::kParamMode, 2}}),
        parameterChange("Uniform Curvature ticked", spanlet::kParamUniformCurvature,
                        {{spanlet::kParamUniformCurvature, 1}}),
        parameterChange("Uniform Curvature unticked", spanlet::kParamUniformCurvature,
                        {{spanlet::kParamUniformCurvature, 0}}),
        parameterChange("Symmetrical ticked", spanlet::kParamSymmetrical, {{spanlet::kParamSymmetrical, 1}}),
        parameterChange("Symmetrical unticked", spanlet::kParamSymmetrical, {{spanlet::kParamSymmetrical, 0}}),
        parameterChange("Gradient Type set to Linear", spanlet::kParamGradientType, {{spanlet::kParamGradientType, 1}}),
        parameterChange("Gradient Type set to Radial", spanlet::kParamGradientType, {{spanlet::kParamGradientType, 2}}),
    };
}

}  // namespace sweep
