// The control rules: interface-update plan, Curvature range, show/hide reactions, colour swap.
#include "host/param_rules.h"

#include <gtest/gtest.h>

#include <array>
#include <algorithm>
#include <utility>
#include <vector>

#include "host/param_index.h"

namespace spanlet {
namespace {

// The modes count from 1, as the values of a popup control do.
constexpr A_long kLine = 1, kArc = 2, kPipe = 3;

using Toggle = std::pair<PF_ParamIndex, bool>;  // control, hidden

// Each visibility change of a plan, in order, checking on the way that every stream is
// obtained before its flag is set.
std::vector<Toggle> togglesOf(const std::vector<UiStep>& plan) {
    std::vector<Toggle> toggles;
    std::vector<PF_ParamIndex> obtained;
    for (const UiStep& step : plan) {
        if (step.kind == UiStepKind::ObtainStream) obtained.push_back(step.index);
        if (step.kind != UiStepKind::SetHidden) continue;
        // Only streams obtained earlier in the plan are in the list, so an ObtainStream step that
        // comes after its SetHidden step fails too. EXPECT is needed because a fatal ASSERT can't
        // be used in a function that returns a value.
        EXPECT_NE(std::find(obtained.begin(), obtained.end(), step.index), obtained.end())
            << "flag set on a stream never obtained: " << step.index;
        toggles.emplace_back(step.index, step.hide);
    }
    return toggles;
}

TEST(UiUpdatePlan, HidesTheRectangleSlidersFirstObtainingAllFourBeforeHidingAny) {
    for (A_long mode : {kLine, kArc, kPipe}) {
        const std::vector<UiStep> plan = uiUpdatePlan(mode, true);
        // The loop below reads up to plan[7], so a shorter plan has to end the test here.
        ASSERT_GE(plan.size(), 8u);
        const PF_ParamIndex rectangle[] = {kParamLeft, kParamTop, kParamRight, kParamBottom};
        // Steps 0 to 3 obtain Left, Top, Right and Bottom, and steps 4 to 7 hide them in the same
        // order. Pairing each obtain with its hide would fail, since step 1 would then be a
        // SetHidden.
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(plan[i].kind, UiStepKind::ObtainStream) << mode;
            EXPECT_EQ(plan[i].index, rectangle[i]) << mode;
            EXPECT_EQ(plan[4 + i].kind, UiStepKind::SetHidden) << mode;
            EXPECT_EQ(plan[4 + i].index, rectangle[i]) << mode;
            EXPECT_TRUE(plan[4 + i].hide) << mode;
        }
    }
}

TEST(UiUpdatePlan, ModeStepsFollowTheVisibilityTableInOrder) {
    struct Case {
        const char* name;
        A_long mode;
        bool uniformCurvature;
        std::vector<Toggle> afterRectangle;
    };
    // In each pair true means hidden. The lists are compared whole, so the order counts, and a
    // control that should be left alone must be absent, not merely set to shown.
    const Case cases[] = {
        {"Line, uniform off shows Curvature End", kLine, false,
         {{kParamCurvatureEnd, false}, {kParamUniformCurvature, false}, {kParamHandlesGroup, false},
          {kParamAdditionalLines, false}}},
        // Curvature End is left as it was: a new instance still shows it.
        {"Line, uniform on leaves Curvature End alone", kLine, true,
         {{kParamUniformCurvature, false}, {kParamHandlesGroup, false}, {kParamAdditionalLines, false}}},
        {"Arc", kArc, false,
         {{kParamUniformCurvature, true}, {kParamCurvatureEnd, true}, {kParamHandlesGroup, true},
          {kParamAdditionalLines, false}}},
        {"Pipe also hides Additional Lines", kPipe, true,
         {{kParamUniformCurvature, true}, {kParamCurvatureEnd, true}, {kParamHandlesGroup, true},
          {kParamAdditionalLines, true}}},
    };
    for (const Case& c : cases) {
        std::vector<Toggle> toggles = togglesOf(uiUpdatePlan(c.mode, c.uniformCurvature));
        ASSERT_GE(toggles.size(), 4u) << c.name;
        // The first four toggles are the rectangle sliders, which the test above covers. The size
        // check before this matters because erasing past the end is undefined.
        toggles.erase(toggles.begin(), toggles.begin() + 4);
        EXPECT_EQ(toggles, c.afterRectangle) << c.name;
    }
}

TEST(CurvatureRange, FollowsTheMode) {
    struct Case {
        const char* name;
        A_long mode;
        double value;
        double expectedValue;
        float validMin, validMax;
    };
    // In Arc and Pipe the value is clamped to 0..100, so 150 becomes 100 and -20 becomes 0, while
    // 42.5 stays. In Line both outer values lie within -1000..1000 and are kept.
    const Case cases[] = {
        {"Line keeps a large value", kLine, 150, 150, -1000, 1000},
        {"Line keeps a negative value", kLine, -20, -20, -1000, 1000},
        {"Arc pulls 150 % down", kArc, 150, 100, 0, 100},
        {"Arc pulls -20 % up", kArc, -20, 0, 0, 100},
        {"Pipe keeps a value inside", kPipe, 42.5, 42.5, 0, 100},
        {"Pipe pulls 150 % down", kPipe, 150, 100, 0, 100},
    };
    for (const Case& c : cases) {
        PF_ParamDef def{};
        def.u.fs_d.value = c.value;
        def.u.fs_d.valid_min = -1000;
        def.u.fs_d.valid_max = 1000;
        // The slider limits start at values that are right for no mode, so 0..100 has to be
        // written every time. The precision is set to show that it is left alone.
        def.u.fs_d.slider_min = -7;
        def.u.fs_d.slider_max = 7;
        def.u.fs_d.precision = 2;
        applyCurvatureRange(def, c.mode);
        EXPECT_EQ(def.u.fs_d.value, c.expectedValue) << c.name;
        EXPECT_EQ(def.u.fs_d.valid_min, c.validMin) << c.name;
        EXPECT_EQ(def.u.fs_d.valid_max, c.validMax) << c.name;
        EXPECT_EQ(def.u.fs_d.slider_min, 0.0f) << c.name;
        EXPECT_EQ(def.u.fs_d.slider_max, 100.0f) << c.name;
        EXPECT_EQ(def.u.fs_d.precision, 2) << c.name;
        // The change flag is expected in every row, also where the value itself did not move, such
        // as 150 in Line.
        EXPECT_EQ(def.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE) << c.name;
    }
}

// Clamping goes one way: Arc turns 150 into 100, and Line then widens the range without bringing
// 150 back, as the earlier value is not remembered.
TEST(CurvatureRange, BackInLineTheValueStaysWhereArcPutIt) {
    PF_ParamDef def{};
    def.u.fs_d.value = 150;
    applyCurvatureRange(def, kArc);
    applyCurvatureRange(def, kLine);
    EXPECT_EQ(def.u.fs_d.value, 100.0);
    EXPECT_EQ(def.u.fs_d.valid_min, -1000.0f);
    EXPECT_EQ(def.u.fs_d.valid_max, 1000.0f);
}

// A params[] of kParamCount entries, all present, with one value set.
struct ParamsFixture {
    std::array<PF_ParamDef, kParamCount> defs{};
    std::array<PF_ParamDef*, kParamCount> list{};
    // The pointers refer to this object's own defs. A copy of the fixture would still point into
    // the original, so use it in place and don't copy or return it.
    ParamsFixture() {
        for (std::size_t i = 0; i < defs.size(); ++i) list[i] = &defs[i];
    }
};

TEST(Reactions, EachSwitchShowsOrHidesItsControl) {
    struct Case {
        const char* name;
        PF_ParamIndex changed;
        A_long value;
        PF_ParamIndex target;
        bool hide;
    };
    // The switches do not all work in the same sense: Uniform Curvature hides its control when on,
    // Symmetrical when off. Gradient Type hides Smoothness at 1 and shows it at 2.
    const Case cases[] = {
        {"Uniform Curvature on", kParamUniformCurvature, 1, kParamCurvatureEnd, true},
        {"Uniform Curvature off", kParamUniformCurvature, 0, kParamCurvatureEnd, false},
        {"Linear gradient", kParamGradientType, 1, kParamSmoothness, true},
        {"Radial gradient", kParamGradientType, 2, kParamSmoothness, false},
        {"Symmetrical off", kParamSymmetrical, 0, kParamInheritSymmetry, true},
        {"Symmetrical on", kParamSymmetrical, 1, kParamInheritSymmetry, false},
    };
    for (const Case& c : cases) {
        ParamsFixture params;
        // Checkbox and popup values share the union's first member; set the one each reads.
        if (c.changed == kParamGradientType) {
            params.defs[c.changed].u.pd.value = c.value;
        } else {
            params.defs[c.changed].u.bd.value = c.value;
        }
        std::optional<VisibilityReaction> reaction;
        ASSERT_TRUE(reactionFor(c.changed, params.list.data(), reaction).ok()) << c.name;
        // Has to be fatal, because the lines below dereference the optional.
        ASSERT_TRUE(reaction.has_value()) << c.name;
        EXPECT_EQ(reaction->target, c.target) << c.name;
        EXPECT_EQ(reaction->hide, c.hide) << c.name;
    }
}

TEST(Reactions, OtherControlsReactWithNothingAndAreNotRead) {
    // An empty list: reading any entry would be a fault the sanitizer build reports.
    PF_ParamDef* none[kParamCount] = {};
    // Besides real controls the list holds 0, -1 and 1000. An index from outside the parameter
    // range must be turned down without being used to reach into the list.
    const PF_ParamIndex others[] = {kParamMode, kParamCreateNulls, kParamSwapColors, kParamStart, 0, -1, 1000};
    for (PF_ParamIndex changed : others) {
        // Starts out filled, so reactionFor has to clear it. Returning success without touching it
        // would leave the old reaction for the caller to act on.
        std::optional<VisibilityReaction> reaction = VisibilityReaction{kParamMode, true};
        EXPECT_TRUE(reactionFor(changed, none, reaction).ok()) << changed;
        EXPECT_FALSE(reaction.has_value()) << changed;
    }
}

TEST(RequireParam, MissingDefinitionsAreTheHostsBadParameter) {
    ParamsFixture params;
    params.list[kParamMode] = nullptr;
    // Four ways to have no definition: no list at all, a null entry, an index below the first and
    // an index one past the last. Each must give the error and leave the output pointer null.
    const struct {
        PF_ParamDef* const* list;
        PF_ParamIndex index;
    } bad[] = {{nullptr, kParamMode}, {params.list.data(), kParamMode},
               {params.list.data(), -1}, {params.list.data(), kParamCount}};
    for (const auto& c : bad) {
        PF_ParamDef* def = nullptr;
        EXPECT_EQ(requireParam(c.list, c.index, def).code, PF_Err_BAD_CALLBACK_PARAM) << c.index;
        EXPECT_EQ(def, nullptr) << c.index;
    }
    PF_ParamDef* bottom = nullptr;
    EXPECT_TRUE(requireParam(params.list.data(), kParamBottom, bottom).ok());
    // The pointer leads to the entry itself, not to a copy, so a caller's changes reach the
    // parameter.
    EXPECT_EQ(bottom, &params.defs[kParamBottom]);
}

TEST(SwapColors, ExchangesAllFourChannelsAndMarksBoth) {
    PF_ParamDef start{};
    PF_ParamDef end{};
    // The two colours differ in each of the four channels, so a swap that forgot one, alpha for
    // instance, would show.
    start.u.cd.value = PF_Pixel{255, 255, 0, 0};
    end.u.cd.value = PF_Pixel{128, 0, 255, 7};
    swapColors(start, end);
    const PF_Pixel s = start.u.cd.value;
    const PF_Pixel e = end.u.cd.value;
    // The channels are widened to int so that a failure prints them as plain numbers, not as
    // characters.
    EXPECT_EQ((std::array<int, 4>{s.alpha, s.red, s.green, s.blue}), (std::array<int, 4>{128, 0, 255, 7}));
    EXPECT_EQ((std::array<int, 4>{e.alpha, e.red, e.green, e.blue}), (std::array<int, 4>{255, 255, 0, 0}));
    EXPECT_EQ(start.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
    EXPECT_EQ(end.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
}

// The swap may not take a short cut when there is nothing to exchange: both definitions carry the
// change flag even though the colours are the same before and after.
TEST(SwapColors, EqualColorsAreStillMarkedChanged) {
    PF_ParamDef start{};
    PF_ParamDef end{};
    start.u.cd.value = end.u.cd.value = PF_Pixel{255, 10, 20, 30};
    swapColors(start, end);
    EXPECT_EQ(start.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
    EXPECT_EQ(end.uu.change_flags, PF_ChangeFlag_CHANGED_VALUE);
}

}  // namespace
}  // namespace spanlet
