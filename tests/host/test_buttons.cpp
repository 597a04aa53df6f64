// Swap Colors and Create Nulls end to end: the real module, the host's project, undo and render.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "actions/effect_commands.h"
#include "host/host.h"
#include "host/param_index.h"
#include "project/project.h"
#include "render/frame_render.h"
#include "project/undo.h"
#include "actions/user_actions.h"
#include "started_host.h"

namespace spanlet {
namespace {

using hostsim::Project;

class Buttons : public spanlet::test::StartedHostTest {
protected:
    void SetUp() override { open(hostsim::ProjectSettings{}); }

    static void open(const hostsim::ProjectSettings& settings) {
        host_->project() = hostsim::newProject(host_->controls(), settings);
        hostsim::openEffect(*host_);
    }
    static const hostsim::Control& control(int index) { return host_->controls().at(index - 1); }
    static Project& project() { return host_->project(); }
    static hostsim::ControlValue& value(int index) {
        return hostsim::effectInstance(project()).values[control(index).id];
    }
    static const std::string& expression(int index) {
        static const std::string none = "(none)";
        const auto& states = hostsim::effectInstance(project()).states;
        auto it = states.find(control(index).id);
        return it != states.end() && it->second.expression ? *it->second.expression : none;
    }
    static std::vector<std::string> layerNames() {
        std::vector<std::string> names;
        for (const hostsim::Layer& l : project().comp.layers) names.push_back(hostsim::displayName(l));
        return names;
    }
    static A_FloatPoint evaluated(int index, std::vector<std::string>* notes = nullptr) {
        return hostsim::evaluatedEffect(project(), host_->controls(), notes).values.at(control(index).id).point;
    }
    static std::string text(const Project& p) { return hostsim::projectToJson(p, host_->controls()).dump(); }
    static Project withoutJournal(Project p) {
        p.undo.clear();
        p.redo.clear();
        return p;
    }

};


bool samePixel(const PF_Pixel& a, const PF_Pixel& b) {
    return a.alpha == b.alpha && a.red == b.red && a.green == b.green && a.blue == b.blue;
}

TEST_F(Buttons, SwapColorsExchangesTheGradientColours) {
    value(spanlet::kParamGradientStartColor).color = PF_Pixel{200, 1, 2, 3};
    value(spanlet::kParamGradientEndColor).color = PF_Pixel{255, 250, 128, 0};
    hostsim::pressButton(*host_, "Swap Colors");
    EXPECT_TRUE(samePixel(value(spanlet::kParamGradientStartColor).color, PF_Pixel{255, 250, 128, 0}));
    EXPECT_TRUE(samePixel(value(spanlet::kParamGradientEndColor).color, PF_Pixel{200, 1, 2, 3}));
    EXPECT_TRUE(project().undo.empty());
}

// Equal colours are still both marked changed, so a host takes the pair over together.
TEST_F(Buttons, SwapColorsMarksBothChangedEvenWhenEqual) {
    value(spanlet::kParamGradientStartColor).color = value(spanlet::kParamGradientEndColor).color =
        PF_Pixel{255, 9, 9, 9};
    const PF_LayerDef noPixels{};
    hostsim::ParamBlock params(host_->controls(), hostsim::effectInstance(project()), noPixels, {}, 1920, 1080);
    PF_UserChangedParamExtra extra{spanlet::kParamSwapColors};
    hostsim::CommandReport r = host_->run(PF_Cmd_USER_CHANGED_PARAM, {}, params.data(), nullptr, &extra);
    EXPECT_EQ(r.result, PF_Err_NONE);
    EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
    for (const hostsim::Control& c : host_->controls()) {
        const bool marked = params.at(c.index).uu.change_flags == PF_ChangeFlag_CHANGED_VALUE;
        EXPECT_EQ(marked, c.index == spanlet::kParamGradientStartColor || c.index == spanlet::kParamGradientEndColor)
            << c.path;
    }
    EXPECT_TRUE(samePixel(params.at(spanlet::kParamGradientStartColor).u.cd.value, PF_Pixel{255, 9, 9, 9}));
}

// The nulls are named after the layer (or its source when it was never named) and the effect,
// stand at the Start and End values of the moment, and tie both points: one step, "Tie Nulls".
TEST_F(Buttons, CreateNullsNamesPlacesAndTiesTheNulls) {
    struct Case {
        const char* layer;
        const char* source;
        const char* effect;
        const char* startNull;
        const char* endNull;
    } cases[] = {
        {"", "Solid 1", "Spanlet", "Solid 1_Spanlet_Start", "Solid 1_Spanlet_End"},
        {"Curve", "Solid 1", "Spanlet", "Curve_Spanlet_Start", "Curve_Spanlet_End"},
        {"", "Clip 3", "Spanlet 2", "Clip 3_Spanlet 2_Start", "Clip 3_Spanlet 2_End"},
    };
    for (const Case& c : cases) {
        hostsim::ProjectSettings s;
        s.layerName = c.layer;
        s.sourceName = c.source;
        s.effectName = c.effect;
        open(s);
        value(spanlet::kParamStart).point = A_FloatPoint{12.5, 30};
        value(spanlet::kParamEnd).point = A_FloatPoint{1000.25, 80};
        hostsim::pressButton(*host_, "Create Nulls");
        // The Start null is made first; each new layer goes on top.
        const std::string base = *c.layer ? c.layer : c.source;
        EXPECT_EQ(layerNames(), (std::vector<std::string>{c.endNull, c.startNull, base})) << c.startNull;
        const auto& layers = project().comp.layers;
        ASSERT_EQ(layers.size(), 3u);
        EXPECT_EQ(layers[0].kind, hostsim::LayerKind::Null);
        EXPECT_EQ(layers[1].kind, hostsim::LayerKind::Null);
        EXPECT_EQ(layers[1].position.x, 12.5);
        EXPECT_EQ(layers[1].position.y, 30);
        EXPECT_EQ(layers[0].position.x, 1000.25);
        EXPECT_EQ(layers[0].position.y, 80);
        // Without a duration a null lasts as long as the composition.
        EXPECT_EQ(layers[0].duration.value, hostsim::timelineDuration(project().comp.timeline).value);
        EXPECT_EQ(expression(spanlet::kParamStart),
                  "thisComp.layer(\"" + std::string(c.startNull) + "\").toComp([0,0,0])");
        EXPECT_EQ(expression(spanlet::kParamEnd), "thisComp.layer(\"" + std::string(c.endNull) + "\").toComp([0,0,0])");
        ASSERT_EQ(project().undo.size(), 1u);
        EXPECT_EQ(project().undo[0].name, "Tie Nulls");
        // The values themselves stay; from now on the expressions drive the points.
        EXPECT_EQ(value(spanlet::kParamStart).point.x, 12.5);
    }
}

// Pressing again adds two more nulls with the same names and the same expressions, which then
// find the newest pair: thisComp.layer(name) takes the topmost layer of that name.
TEST_F(Buttons, PressingTwiceTiesToTheNewestNulls) {
    hostsim::pressButton(*host_, "Create Nulls");
    const std::string firstExpression = expression(spanlet::kParamStart);
    // Start now follows its null: the second pair appears where the expression puts Start.
    hostsim::moveLayer(project(), "Solid 1_Spanlet_Start", "7,8");
    value(spanlet::kParamStart).point = A_FloatPoint{-5, -5};
    hostsim::pressButton(*host_, "Create Nulls");
    EXPECT_EQ(layerNames(), (std::vector<std::string>{"Solid 1_Spanlet_End", "Solid 1_Spanlet_Start",
                                                       "Solid 1_Spanlet_End", "Solid 1_Spanlet_Start", "Solid 1"}));
    EXPECT_EQ(expression(spanlet::kParamStart), firstExpression);
    ASSERT_EQ(project().undo.size(), 2u);
    // The newest Start null stands where Start was at the second press, and drives it.
    EXPECT_EQ(project().comp.layers[1].position.x, 7);
    EXPECT_EQ(project().comp.layers[1].position.y, 8);
    project().comp.layers[3].position = A_FloatPoint{500, 500};  // the older Start null
    EXPECT_EQ(evaluated(spanlet::kParamStart).x, 7);
    hostsim::moveLayer(project(), "2", "60,70");
    EXPECT_EQ(evaluated(spanlet::kParamStart).x, 60);
    EXPECT_EQ(evaluated(spanlet::kParamStart).y, 70);
    // Undoing the second press leaves the first pair, which the expressions then find.
    EXPECT_EQ(hostsim::undoStep(*host_), "Tie Nulls");
    EXPECT_EQ(project().comp.layers.size(), 3u);
    EXPECT_EQ(expression(spanlet::kParamStart), firstExpression);
    EXPECT_EQ(evaluated(spanlet::kParamStart).x, 500);
}

// One undo of "Tie Nulls" takes both nulls and both expressions away and gives back the project
// exactly as it was, the step kept for redo, which brings them back; a change made after the
// press (not an undo step) stays.
TEST_F(Buttons, UndoOfTieNullsRestoresTheProject) {
    const std::string before = text(project());
    hostsim::pressButton(*host_, "Create Nulls");
    const std::string pressed = text(withoutJournal(project()));
    ASSERT_NE(text(project()), before);
    EXPECT_EQ(hostsim::undoStep(*host_), "Tie Nulls");
    ASSERT_EQ(project().redo.size(), 1u);
    EXPECT_EQ(project().redo.front().name, "Tie Nulls");
    EXPECT_EQ(text(withoutJournal(project())), before);
    EXPECT_THROW(hostsim::undoStep(*host_), hostsim::Error);
    EXPECT_EQ(hostsim::redoStep(*host_), "Tie Nulls");
    EXPECT_EQ(text(withoutJournal(project())), pressed);
    EXPECT_EQ(hostsim::undoStep(*host_), "Tie Nulls");
    EXPECT_EQ(text(withoutJournal(project())), before);
    project().redo.clear();

    hostsim::pressButton(*host_, "Create Nulls");
    hostsim::setControls(*host_, {"Mode=Arc"});
    hostsim::undoStep(*host_);
    EXPECT_EQ(layerNames(), std::vector<std::string>{"Solid 1"});
    EXPECT_EQ(expression(spanlet::kParamStart), "(none)");
    EXPECT_EQ(expression(spanlet::kParamEnd), "(none)");
    EXPECT_EQ(value(spanlet::kParamMode).integer, 2);  // Arc
}

// Names that would break out of the string literal, and text outside ASCII: the null keeps the
// user's name, and the expression names exactly that null. A decoy layer carries the name a
// reader that ignored the escapes would find.
TEST_F(Buttons, NamesWithQuotesBackslashesAndNonAsciiTieTheRightNull) {
    struct Case {
        const char* layer;
        const char* effect;
    } cases[] = {
        {"Say \"Hi\"", "Spanlet"},
        {"back\\slash\\", "Spanlet"},
        {"K\xC3\xBCrve \xF0\x9F\x98\x80 \xE2\x80\xA8", "Spanlet"},
        {"\")+thisComp.layer(\"x", "Eff\"ect\\\n2"},
    };
    for (const Case& c : cases) {
        hostsim::ProjectSettings s;
        s.layerName = c.layer;
        s.effectName = c.effect;
        open(s);
        hostsim::pressButton(*host_, "Create Nulls");
        const std::string startNull = std::string(c.layer) + "_" + c.effect + "_Start";
        ASSERT_EQ(layerNames().at(1), startNull) << c.layer;
        const std::string& e = expression(spanlet::kParamStart);
        const std::string literalBody = e.substr(e.find("(\"") + 2, e.rfind("\")") - e.find("(\"") - 2);
        hostsim::Layer decoy;
        decoy.id = hostsim::nextLayerId(project());
        decoy.kind = hostsim::LayerKind::Null;
        decoy.name = literalBody;
        decoy.position = A_FloatPoint{-1, -1};
        project().comp.layers.insert(project().comp.layers.begin(), decoy);

        hostsim::moveLayer(project(), "3", "33,44");  // the Start null, below the decoy and End
        std::vector<std::string> notes;
        const A_FloatPoint p = evaluated(spanlet::kParamStart, &notes);
        EXPECT_TRUE(notes.empty()) << c.layer << ": " << (notes.empty() ? "" : notes[0]);
        EXPECT_EQ(p.x, 33) << c.layer << " via " << e;
        EXPECT_EQ(p.y, 44) << c.layer << " via " << e;
    }
}

// Any other expression is reported and the stored value is used.
TEST_F(Buttons, OtherExpressionsAreReportedAndTheStoredValueUsed) {
    struct Case {
        const char* expression;
        const char* reason;
    } cases[] = {
        {"thisComp.layer(\"Nobody\").toComp([0,0,0])", "no layer is named \"Nobody\""},
        {"wiggle(2, 10)", "expected \"thisComp\""},
        {"thisComp.layer(\"Solid 1\").toComp([0,0,0]) + [1, 1]", "after the expression"},
    };
    for (const Case& c : cases) {
        hostsim::effectInstance(project()).states[control(spanlet::kParamStart).id].expression = c.expression;
        std::vector<std::string> notes;
        const A_FloatPoint p = evaluated(spanlet::kParamStart, &notes);
        EXPECT_EQ(p.x, value(spanlet::kParamStart).point.x) << c.expression;
        EXPECT_EQ(p.y, value(spanlet::kParamStart).point.y) << c.expression;
        ASSERT_EQ(notes.size(), 1u) << c.expression;
        EXPECT_NE(notes[0].find("Start: expression " + std::string(c.expression)), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find(c.reason), std::string::npos) << notes[0];
        EXPECT_NE(notes[0].find("stored value 480,270 is used"), std::string::npos) << notes[0];
    }
}

// The largest alpha in a (2r+1)^2 box around a frame pixel.
int alphaNear(const hostsim::Image& image, int x, int y, int r = 2) {
    int best = 0;
    for (int dy = -r; dy <= r; ++dy) {
        for (int dx = -r; dx <= r; ++dx) {
            const int px = x + dx, py = y + dy;
            if (px < 0 || py < 0 || px >= image.width || py >= image.height) continue;
            best = std::max<int>(best, image.rgba[(std::size_t(py) * image.width + px) * 4 + 3]);
        }
    }
    return best;
}

// Moving the End null moves the rendered end of the curve, and Start stays put.
TEST_F(Buttons, MovingANullMovesTheRenderedEnd) {
    hostsim::ProjectSettings s;
    s.width = 200;
    s.height = 100;
    open(s);  // Start at 50,25 and End at 150,75: a quarter and three quarters of the layer
    hostsim::pressButton(*host_, "Create Nulls");
    hostsim::RenderSettings r;
    r.layerWidth = 200;
    r.layerHeight = 100;
    auto render = [&] {
        hostsim::RenderResult out = hostsim::renderFrame(*host_, hostsim::evaluatedEffect(project(), host_->controls()), r);
        EXPECT_EQ(out.report.result, PF_Err_NONE);
        return hostsim::toImage(out.output);
    };
    const hostsim::Image tied = render();
    EXPECT_GT(alphaNear(tied, 150, 75), 0);
    EXPECT_GT(alphaNear(tied, 50, 25), 0);
    EXPECT_EQ(alphaNear(tied, 30, 80), 0);

    hostsim::moveLayer(project(), "Solid 1_Spanlet_End", "30,80");
    const hostsim::Image moved = render();
    EXPECT_GT(alphaNear(moved, 30, 80), 0);
    EXPECT_GT(alphaNear(moved, 50, 25), 0);
    EXPECT_EQ(alphaNear(moved, 150, 75), 0);
    // The stored End value did not change; the expression moved the point.
    EXPECT_EQ(value(spanlet::kParamEnd).point.x, 150);
}

}  // namespace
}  // namespace spanlet
