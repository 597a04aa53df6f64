// The interface update and the show/hide reactions end to end: the real module, the host's project.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "actions/effect_commands.h"
#include "host/host.h"
#include "host/param_index.h"
#include "project/project.h"
#include "actions/user_actions.h"
#include "started_host.h"

namespace spanlet {
namespace {

using hostsim::Project;

class UiUpdate : public spanlet::test::StartedHostTest {
protected:
    void SetUp() override { host_->project() = hostsim::newProject(host_->controls()); }

    static const hostsim::Control& control(int index) { return host_->controls().at(index - 1); }
    static hostsim::EffectInstance& effect() { return hostsim::effectInstance(host_->project()); }
    static hostsim::ControlValue& value(int index) { return effect().values[control(index).id]; }
    static bool hidden(int index) {
        auto it = effect().states.find(control(index).id);
        return it != effect().states.end() && it->second.hidden;
    }
    static void setHidden(int index, bool hide) { effect().states[control(index).id].hidden = hide; }
    static hostsim::FloatRange range(int index) { return hostsim::floatRange(control(index), effect()); }

    static void update() {
        hostsim::CommandReport r = hostsim::sendUpdateParamsUI(*host_);
        ASSERT_EQ(r.result, PF_Err_NONE);
        ASSERT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
    }

};


// The visibility table by Mode and Uniform Curvature. Curvature End starts hidden in one run and
// shown in the other, so "left as it was" shows as the starting state surviving.
TEST_F(UiUpdate, VisibilityFollowsModeAndUniformCurvature) {
    enum Expect { Shown, Hidden, AsItWas };
    struct Case {
        const char* name;
        A_long mode;
        bool uniformCurvature;
        Expect uniform, curvatureEnd, handles, additionalLines;
    } cases[] = {
        {"Line, uniform off", 1, false, Shown, Shown, Shown, Shown},
        {"Line, uniform on", 1, true, Shown, AsItWas, Shown, Shown},
        {"Arc, uniform off", 2, false, Hidden, Hidden, Hidden, Shown},
        {"Arc, uniform on", 2, true, Hidden, Hidden, Hidden, Shown},
        {"Pipe, uniform off", 3, false, Hidden, Hidden, Hidden, Hidden},
        {"Pipe, uniform on", 3, true, Hidden, Hidden, Hidden, Hidden},
    };
    for (const Case& c : cases) {
        for (bool endWasHidden : {false, true}) {
            SetUp();
            value(spanlet::kParamMode).integer = c.mode;
            value(spanlet::kParamUniformCurvature).integer = c.uniformCurvature;
            // Start from the opposite of what the row expects, so every step has to act.
            setHidden(spanlet::kParamCurvatureEnd, endWasHidden);
            setHidden(spanlet::kParamUniformCurvature, c.uniform != Hidden);
            setHidden(spanlet::kParamHandlesGroup, c.handles != Hidden);
            setHidden(spanlet::kParamAdditionalLines, c.additionalLines != Hidden);
            update();
            const std::string at = std::string(c.name) + (endWasHidden ? ", Curvature End was hidden" : "");
            auto expect = [&](int index, Expect e) {
                const bool wanted = e == AsItWas ? endWasHidden : e == Hidden;
                EXPECT_EQ(hidden(index), wanted) << at << ": " << control(index).path;
            };
            for (int index : {spanlet::kParamLeft, spanlet::kParamTop, spanlet::kParamRight, spanlet::kParamBottom})
                expect(index, Hidden);
            expect(spanlet::kParamUniformCurvature, c.uniform);
            expect(spanlet::kParamCurvatureEnd, c.curvatureEnd);
            expect(spanlet::kParamHandlesGroup, c.handles);
            expect(spanlet::kParamAdditionalLines, c.additionalLines);
            const float validMin = c.mode == 1 ? -1000 : 0, validMax = c.mode == 1 ? 1000 : 100;
            EXPECT_EQ(range(spanlet::kParamCurvature).validMin, validMin) << at;
            EXPECT_EQ(range(spanlet::kParamCurvature).validMax, validMax) << at;
            EXPECT_EQ(range(spanlet::kParamCurvature).sliderMin, 0) << at;
            EXPECT_EQ(range(spanlet::kParamCurvature).sliderMax, 100) << at;
            // Nothing the update does is an undo step.
            EXPECT_TRUE(host_->project().undo.empty()) << at;
        }
    }
}

// A new instance in Line mode (Uniform Curvature on by default) still shows Curvature End.
TEST_F(UiUpdate, NewInstanceShowsCurvatureEnd) {
    hostsim::openEffect(*host_);
    EXPECT_FALSE(hidden(spanlet::kParamCurvatureEnd));
    EXPECT_FALSE(hidden(spanlet::kParamUniformCurvature));
    EXPECT_TRUE(hidden(spanlet::kParamLeft) && hidden(spanlet::kParamTop) && hidden(spanlet::kParamRight) &&
                hidden(spanlet::kParamBottom));
}

// Switching modes as a user does: the Curvature value is pulled into 0..100 in Arc and Pipe, and
// stays where it was put when Line widens the range again.
TEST_F(UiUpdate, CurvatureIsReRangedAndClampedRoundTrip) {
    struct Case {
        const char* curvature;
        double inArc;
    } cases[] = {{"150", 100}, {"-20", 0}, {"40", 40}};
    for (const Case& c : cases) {
        SetUp();
        hostsim::openEffect(*host_);
        hostsim::setControls(*host_, {std::string("Curvature=") + c.curvature, "Mode=Arc"});
        EXPECT_EQ(value(spanlet::kParamCurvature).number, c.inArc) << c.curvature;
        EXPECT_EQ(range(spanlet::kParamCurvature).validMax, 100) << c.curvature;
        // In Arc the user can no longer enter what the narrow range excludes.
        EXPECT_THROW(hostsim::setControls(*host_, {"Curvature=101"}), hostsim::Error);
        hostsim::setControls(*host_, {"Mode=Line"});
        EXPECT_EQ(value(spanlet::kParamCurvature).number, c.inArc) << c.curvature;
        EXPECT_EQ(range(spanlet::kParamCurvature).validMin, -1000) << c.curvature;
        EXPECT_EQ(range(spanlet::kParamCurvature).validMax, 1000) << c.curvature;
        hostsim::setControls(*host_, {"Curvature=-500"});
        EXPECT_EQ(value(spanlet::kParamCurvature).number, -500);
    }
}

// Arc to Line with Uniform Curvature on leaves Curvature End hidden; with it off it reappears.
TEST_F(UiUpdate, BackToLineShowsCurvatureEndOnlyWithUniformCurvatureOff) {
    for (const char* uniform : {"on", "off"}) {
        SetUp();
        hostsim::openEffect(*host_);
        hostsim::setControls(*host_, {std::string("Uniform Curvature=") + uniform, "Mode=Arc"});
        ASSERT_TRUE(hidden(spanlet::kParamCurvatureEnd));
        hostsim::setControls(*host_, {"Mode=Line"});
        EXPECT_EQ(hidden(spanlet::kParamCurvatureEnd), std::string(uniform) == "on") << "Uniform Curvature " << uniform;
        EXPECT_FALSE(hidden(spanlet::kParamUniformCurvature));
    }
}

// The three reactions of the parameter change, each way.
TEST_F(UiUpdate, SwitchesShowAndHideTheirControl) {
    struct Case {
        const char* assignment;
        int target;
        bool hides;
    } cases[] = {
        {"Uniform Curvature=on", spanlet::kParamCurvatureEnd, true},
        {"Uniform Curvature=off", spanlet::kParamCurvatureEnd, false},
        {"Gradient Type=Linear", spanlet::kParamSmoothness, true},
        {"Gradient Type=Radial", spanlet::kParamSmoothness, false},
        {"Symmetrical=off", spanlet::kParamInheritSymmetry, true},
        {"Symmetrical=on", spanlet::kParamInheritSymmetry, false},
    };
    for (const Case& c : cases) {
        SetUp();
        hostsim::openEffect(*host_);
        setHidden(c.target, !c.hides);
        hostsim::setControls(*host_, {c.assignment});
        EXPECT_EQ(hidden(c.target), c.hides) << c.assignment;
    }
    // Smoothness and Inherit Symmetry change only through their switches, not the update.
    SetUp();
    setHidden(spanlet::kParamSmoothness, true);
    setHidden(spanlet::kParamInheritSymmetry, true);
    hostsim::openEffect(*host_);
    EXPECT_TRUE(hidden(spanlet::kParamSmoothness) && hidden(spanlet::kParamInheritSymmetry));
}

// A control that is no switch (Mode) only obtains and disposes of the effect handle.
TEST_F(UiUpdate, OtherSupervisedControlsOnlyTouchTheEffectHandle) {
    hostsim::CommandReport r = hostsim::sendUserChangedParam(*host_, spanlet::kParamMode);
    EXPECT_EQ(r.result, PF_Err_NONE);
    std::vector<std::string> aegp;
    for (const std::string& name : hostsim::callNames(r)) {
        if (name.rfind("AEGP_", 0) == 0) aegp.push_back(name);
    }
    EXPECT_EQ(aegp, (std::vector<std::string>{"AEGP_GetNewEffectForEffect", "AEGP_DisposeEffect"}));
    EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
}

// If the effect handle cannot be had, no control changes visibility, but Curvature still follows
// the mode.
TEST_F(UiUpdate, WithoutTheEffectHandleOnlyCurvatureFollows) {
    value(spanlet::kParamMode).integer = 3;
    value(spanlet::kParamCurvature).number = 150;
    hostsim::CommandOptions o;
    o.faults = {hostsim::failCall("AEGP_GetNewEffectForEffect", PF_Err_OUT_OF_MEMORY)};
    hostsim::CommandReport r = hostsim::sendUpdateParamsUI(*host_, o);
    EXPECT_EQ(r.result, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
    EXPECT_EQ(value(spanlet::kParamCurvature).number, 100);
    EXPECT_EQ(range(spanlet::kParamCurvature).validMax, 100);
    for (const hostsim::Control& c : host_->controls()) EXPECT_FALSE(hidden(c.index)) << c.path;
}

}  // namespace
}  // namespace spanlet
