// What the project holds after the interface update or a parameter change in which one host call
// failed: the sweep's rules say what the command returns, these checks what it leaves behind.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "actions/effect_commands.h"
#include "fault_rules.h"
#include "host/host.h"
#include "host/param_index.h"
#include "project/project.h"
#include "sweep_commands.h"
#include "project/undo.h"

namespace spanlet {
namespace {

using hostsim::CommandOptions;
using hostsim::CommandReport;
using hostsim::FaultPlan;
using hostsim::Project;
using sweep::isCleanUp;
using sweep::kInjected;

bool isSuiteAcquisition(const std::string& call) { return call.rfind("AcquireSuite ", 0) == 0; }

struct FaultRun {
    std::size_t index = 0;  // of the failing call in the recorded log
    std::string call;
    PF_Err expected = PF_Err_NONE;
    CommandReport report;
};

struct Sweep {
    CommandReport recorded;     // the run without faults
    std::vector<FaultRun> runs;  // one per recorded call
};

// run(plan) performs the command from the same starting state every time and returns its report.
template <class Run>
Sweep sweepEachCall(Run&& run) {
    Sweep s;
    s.recorded = run(FaultPlan{});
    for (std::size_t i = 0; i < s.recorded.calls.size(); ++i) {
        FaultRun r;
        r.index = i;
        r.call = s.recorded.calls[i].name;
        r.expected = sweep::expectationFor(r.call, kInjected).result;
        r.report = run(FaultPlan{hostsim::failCallAt(i, kInjected)});
        s.runs.push_back(std::move(r));
    }
    return s;
}

// Position of the n-th call (1-based) named `call` in a report, or the log's size when absent.
std::size_t positionOf(const CommandReport& report, const std::string& call, int n = 1) {
    for (std::size_t i = 0; i < report.calls.size(); ++i) {
        if (report.calls[i].name == call && --n == 0) return i;
    }
    return report.calls.size();
}

// The chosen call is the one that failed, the result is the rules' and nothing is left behind.
std::string commonFailures(const FaultRun& r) {
    std::string why;
    if (r.index >= r.report.calls.size() || r.report.calls[r.index].name != r.call ||
        r.report.calls[r.index].injected != kInjected) {
        why += "the call to fail was not made at the same place\n";
    }
    if (r.report.result != r.expected) {
        why += "result " + hostsim::describeError(r.report.result) + ", expected " +
               hostsim::describeError(r.expected) + "\n";
    }
    if (!hostsim::isClean(r.report)) why += hostsim::leftoverSummary(r.report);
    return why;
}

class FaultSweepUi : public ::testing::Test {
protected:
    static void SetUpTestSuite() { host_ = &sweep::freshHost(); }
    static void TearDownTestSuite() { host_ = nullptr; }
    // The sweep's host for this suite; each run starts from the project it is given.
    static inline hostsim::Host* host_ = nullptr;

    static const hostsim::Control& control(int index) { return host_->controls().at(index - 1); }
    static hostsim::ControlValue& value(Project& p, int index) {
        return hostsim::effectInstance(p).values[control(index).id];
    }
    static hostsim::ControlValue valueOf(const Project& p, int index) {
        return hostsim::currentValue(control(index), hostsim::effectInstance(p));
    }
    static std::string text(const Project& p) { return hostsim::projectToJson(p, host_->controls()).dump(); }

    // The sweep of one command from `start`, with the checks every run must pass.
    template <class Send>
    Sweep sweep(const Project& start, Send send) {
        Sweep s = sweepEachCall([&](const FaultPlan& plan) {
            host_->project() = start;
            CommandOptions o;
            o.faults = plan;
            return send(o);
        });
        EXPECT_EQ(s.recorded.result, PF_Err_NONE);
        EXPECT_TRUE(hostsim::isClean(s.recorded)) << hostsim::leftoverSummary(s.recorded);
        return s;
    }

    // Replays one run to look at the project it leaves.
    template <class Send>
    Project after(const Project& start, const FaultRun& r, Send send) {
        host_->project() = start;
        CommandOptions o;
        o.faults = {hostsim::failCallAt(r.index, kInjected)};
        send(o);
        return host_->project();
    }

    static void expectCommon(const FaultRun& r, const char* what) {
        EXPECT_EQ(commonFailures(r), "") << what << ", failing call " << r.index << " " << r.call;
        // After the first failure only clean-up runs: every later step needs an earlier success.
        if (r.report.result != PF_Err_NONE && !isCleanUp(r.call)) {
            for (std::size_t i = r.index + 1; i < r.report.calls.size(); ++i) {
                EXPECT_TRUE(isCleanUp(r.report.calls[i].name))
                    << what << ", failing " << r.call << ": then " << r.report.calls[i].name;
            }
        }
    }

};


TEST_F(FaultSweepUi, InterfaceUpdateInEachMode) {
    struct Case {
        const char* name;
        A_long mode;
        double curvatureBefore;
        double curvatureAfter;  // once the update has re-ranged it
        float validMin, validMax;
    } cases[] = {
        // Line starts from the narrow range an Arc update left, so the re-range shows.
        {"Line", 1, 50, 50, -1000, 1000},
        {"Arc", 2, 150, 100, 0, 100},
        {"Pipe", 3, -20, 0, 0, 100},
    };
    for (const Case& c : cases) {
        Project start = hostsim::newProject(host_->controls());
        value(start, spanlet::kParamMode).integer = c.mode;
        value(start, spanlet::kParamUniformCurvature).integer = 0;  // Line then also shows Curvature End
        value(start, spanlet::kParamCurvature).number = c.curvatureBefore;
        if (c.mode == 1) {
            hostsim::effectInstance(start).states[control(spanlet::kParamCurvature).id].range =
                hostsim::FloatRange{0, 100, 0, 100};
        }
        auto send = [](const CommandOptions& o) { return hostsim::sendUpdateParamsUI(*host_, o); };
        Sweep s = sweep(start, send);
        // The Curvature edit comes after the four rectangle sliders are hidden; a suite refused
        // before it ends the command first.
        const std::size_t editAt = positionOf(s.recorded, "AEGP_SetDynamicStreamFlag", 4);
        ASSERT_LT(editAt, s.recorded.calls.size()) << c.name;
        for (const FaultRun& r : s.runs) {
            expectCommon(r, c.name);
            const Project p = after(start, r, send);
            const bool edited = !(isSuiteAcquisition(r.call) && r.index < editAt);
            const hostsim::FloatRange range =
                hostsim::floatRange(control(spanlet::kParamCurvature), hostsim::effectInstance(p));
            EXPECT_EQ(valueOf(p, spanlet::kParamCurvature).number, edited ? c.curvatureAfter : c.curvatureBefore)
                << c.name << ", failing " << r.call;
            const float minBefore = c.mode == 1 ? 0 : -1000, maxBefore = c.mode == 1 ? 100 : 1000;
            EXPECT_EQ(range.validMin, edited ? c.validMin : minBefore) << c.name << ", failing " << r.call;
            EXPECT_EQ(range.validMax, edited ? c.validMax : maxBefore) << c.name << ", failing " << r.call;
            // Visibility is no undo step, and the update adds or removes no layer.
            EXPECT_TRUE(p.undo.empty()) << c.name;
            EXPECT_EQ(p.comp.layers.size(), 1u) << c.name;
        }
    }
}

TEST_F(FaultSweepUi, ParameterChangeOfEachSupervisedControl) {
    for (int index : {spanlet::kParamCreateNulls, spanlet::kParamMode, spanlet::kParamUniformCurvature,
                      spanlet::kParamSymmetrical, spanlet::kParamGradientType, spanlet::kParamSwapColors}) {
        const std::string what = "parameter change of " + control(index).path;
        const Project start = hostsim::newProject(host_->controls());
        const std::string startText = text(start);
        auto send = [index](const CommandOptions& o) { return hostsim::sendUserChangedParam(*host_, index, o); };
        Sweep s = sweep(start, send);
        const std::size_t handleAt = positionOf(s.recorded, "AEGP_GetNewEffectForEffect");
        ASSERT_LT(handleAt, s.recorded.calls.size()) << what;
        for (const FaultRun& r : s.runs) {
            expectCommon(r, what.c_str());
            Project p = after(start, r, send);
            if (index == spanlet::kParamSwapColors) {
                // Only a suite refused before the effect handle is asked for stops the swap.
                const bool swapped = !(isSuiteAcquisition(r.call) && r.index < handleAt);
                const int first = swapped ? spanlet::kParamGradientEndColor : spanlet::kParamGradientStartColor,
                          second = swapped ? spanlet::kParamGradientStartColor : spanlet::kParamGradientEndColor;
                EXPECT_TRUE(valueOf(p, spanlet::kParamGradientStartColor) == valueOf(start, first))
                    << what << ", failing " << r.call;
                EXPECT_TRUE(valueOf(p, spanlet::kParamGradientEndColor) == valueOf(start, second))
                    << what << ", failing " << r.call;
                continue;
            }
            // What Create Nulls had done stays, inside one closed undo step whose undo gives back
            // the project exactly; the other changes touch no layer and record no step.
            ASSERT_LE(p.undo.size(), 1u) << what << ", failing " << r.call;
            if (!p.undo.empty()) {
                EXPECT_EQ(p.undo.back().name, "Tie Nulls");
                hostsim::undoLast(p, host_->controls());
            }
            if (index == spanlet::kParamCreateNulls) {
                EXPECT_EQ(text(p), startText) << what << ", failing " << r.call;
            } else {
                EXPECT_EQ(p.comp.layers.size(), 1u) << what;
            }
        }
    }
}

}  // namespace
}  // namespace spanlet
