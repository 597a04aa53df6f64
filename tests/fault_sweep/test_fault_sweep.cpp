// Every command the module answers, with each host call it makes failing in turn; prints the totals.
#include <gtest/gtest.h>

#include <cstdio>

#include "sweep_commands.h"

namespace spanlet {
namespace {

struct Totals {
    int commands = 0;
    std::size_t points = 0;
    std::size_t failures = 0;
};

Totals gTotals;

class TotalsPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        std::printf("fault sweep: %d commands, %zu fault points tried, %zu failures\n", gTotals.commands,
                    gTotals.points, gTotals.failures);
    }
};

const ::testing::Environment* const kPrinter = ::testing::AddGlobalTestEnvironment(new TotalsPrinter);

class FaultSweep : public ::testing::TestWithParam<sweep::Command> {};

TEST_P(FaultSweep, EveryFailingCallKeepsTheContract) {
    const sweep::SweepResult r = sweep::sweepCommand(GetParam());
    ++gTotals.commands;
    gTotals.points += r.points;
    gTotals.failures += r.failures.size();
    for (const std::string& failure : r.failures) ADD_FAILURE() << failure;
    // A command without host calls has nothing to fail, which is right only for Premiere's About.
    if (GetParam().name != "About in Premiere Pro") {
        EXPECT_GT(r.points, 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultSweep, ::testing::ValuesIn(sweep::sweptCommands()),
                         [](const auto& info) { return sweep::testName(info.param.name); });

// The counts mean something only if the module's cairo calls reach the counter.
TEST(CairoCounter, SeesTheModulesCairoCalls) {
    const sweep::Outcome o = sweep::renderProject(sweep::everythingOn("Line", "Radial"), {});
    ASSERT_EQ(o.report.result, PF_Err_NONE);
    // A surface, the main and the handles context, the gradient.
    EXPECT_GE(o.cairo.created, 4);
    EXPECT_TRUE(sweep::cairoBalanced(o.cairo)) << sweep::describeCairo(o.cairo);
}

}  // namespace
}  // namespace spanlet
