// Commands through the host: the call log, leftovers and misuse it reports, and injected faults.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_commands.h"
#include "host/host.h"

namespace hostsim {
namespace {

std::unique_ptr<Host> startedFake() {
    auto host = std::make_unique<Host>(HOSTSIM_FAKE_MODULE);
    host->start();
    return host;
}

bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each row on a fresh host: what one misbehaving command leaves, as the report shows it.
TEST(Commands, LeftoversAndMisuseAreReported) {
    struct Case {
        const char* name;
        PF_Cmd cmd;
        PF_Err result;
        std::size_t suites, handles, locked;
        const char* summary;  // part of leftoverSummary, "" when clean
    } cases[] = {
        {"keeps a suite", kFakeKeepSuite, PF_Err_NONE, 1, 0, 0, "suite \"PF ANSI Suite\" version 1 still acquired (1 time)"},
        {"keeps a handle locked", kFakeKeepHandle, PF_Err_NONE, 0, 1, 1, "1 handle(s) still allocated"},
        {"releases an unheld suite", kFakeReleaseUnheld, 1, 0, 0, 0, "which was not acquired"},
        {"add_param after set-up", kFakeAddParamLate, PF_Err_INVALID_CALLBACK, 0, 0, 0, "outside parameter set-up"},
        {"throws", kFakeThrow, PF_Err_INTERNAL_STRUCT_DAMAGED, 0, 0, 0, "exception escaped the entry point"},
        {"well behaved", kFakeWellBehaved, PF_Err_NONE, 0, 0, 0, ""},
    };
    for (const Case& c : cases) {
        auto host = startedFake();
        CommandReport r = host->run(c.cmd);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.suitesHeld.size(), c.suites) << c.name;
        EXPECT_EQ(r.handlesAllocated, c.handles) << c.name;
        EXPECT_EQ(r.handlesLocked, c.locked) << c.name;
        EXPECT_EQ(isClean(r), *c.summary == '\0') << c.name << ": " << leftoverSummary(r);
        EXPECT_TRUE(mentions(leftoverSummary(r), c.summary)) << c.name << ": " << leftoverSummary(r);
    }
}

// Versions 11 and 13 of the Layer Suite are offered; one between them is not.
TEST(Commands, SuitesNotOfferedAreRefusedAndNotHeld) {
    auto host = startedFake();
    CommandReport r = host->run(kFakeAcquireUnknown);
    EXPECT_EQ(r.result, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_EQ(callNames(r), std::vector<std::string>{"AcquireSuite AEGP Layer Suite 12"});
    EXPECT_TRUE(isClean(r)) << leftoverSummary(r);
}

TEST(Commands, CallLogNamesEveryHostCallInOrder) {
    auto host = startedFake();
    CommandReport r = host->run(kFakeWellBehaved);
    EXPECT_EQ(callNames(r), (std::vector<std::string>{"AcquireSuite PF Handle Suite 2", "host_new_handle",
                                                       "host_lock_handle", "ansi.strcpy", "host_unlock_handle",
                                                       "host_dispose_handle", "ReleaseSuite PF Handle Suite 2"}));
    EXPECT_STREQ(r.out.return_msg, "done");
}

// The fault sweep: record the command once, then fail each call in turn. The fake keeps the first
// error and gives everything back, so every run must be clean; the results are worked out from
// its code (a null handle or lock is out of memory, a failed strcpy 512, a failed acquire 516).
TEST(Commands, FailingEachCallInTurn) {
    const PF_Err kInjected = 77;
    const PF_Err expected[] = {PF_Err_BAD_CALLBACK_PARAM, PF_Err_OUT_OF_MEMORY, PF_Err_OUT_OF_MEMORY,
                               PF_Err_INTERNAL_STRUCT_DAMAGED, PF_Err_NONE, PF_Err_NONE, kInjected};
    auto host = startedFake();
    std::size_t calls = host->run(kFakeWellBehaved).calls.size();
    ASSERT_EQ(calls, std::size(expected));
    for (std::size_t i = 0; i < calls; ++i) {
        CommandOptions options;
        options.faults = {failCallAt(i, kInjected)};
        CommandReport r = host->run(kFakeWellBehaved, options);
        EXPECT_EQ(r.result, expected[i]) << "failing call " << i;
        ASSERT_GT(r.calls.size(), i);
        EXPECT_EQ(r.calls[i].injected, kInjected) << "failing call " << i;
        EXPECT_TRUE(isClean(r)) << "failing call " << i << ": " << leftoverSummary(r);
    }
}

TEST(Commands, FaultsByNameAndOccurrence) {
    struct Case {
        int occurrence;
        std::size_t registered;  // controls in before the failing add_param
    } cases[] = {{3, 2}, {1, 0}, {0, 0}, {20, 9}};
    for (const Case& c : cases) {
        auto host = std::make_unique<Host>(HOSTSIM_FAKE_MODULE);
        CommandOptions options;
        options.faults = {failCall("add_param", PF_Err_OUT_OF_MEMORY, c.occurrence)};
        CommandReport r = host->paramsSetup(options);
        bool hit = c.registered < 9;
        EXPECT_EQ(r.result, hit ? PF_Err_OUT_OF_MEMORY : PF_Err_NONE) << "occurrence " << c.occurrence;
        EXPECT_EQ(host->controls().size(), c.registered) << "occurrence " << c.occurrence;
        auto failed = std::count_if(r.calls.begin(), r.calls.end(), [](const CallRecord& k) { return k.injected; });
        EXPECT_EQ(failed, hit ? 1 : 0) << "occurrence " << c.occurrence;
    }
}

TEST(Commands, NoBasicSuiteMeansNoSuiteCalls) {
    auto host = std::make_unique<Host>(HOSTSIM_FAKE_MODULE);
    CommandOptions options;
    options.basicSuite = false;
    CommandReport r = host->globalSetup(options);
    EXPECT_EQ(r.result, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(r.calls.empty());
    EXPECT_EQ(host->pluginId(), 0);
}

TEST(Commands, RegistrationHandsOutAnIdAndKeepsControlsInOrder) {
    auto host = startedFake();
    EXPECT_NE(host->pluginId(), 0);
    EXPECT_EQ(host->registeredName(), "Fake");
    const auto& c = host->controls();
    ASSERT_EQ(c.size(), 9u);
    const char* paths[] = {"Where", "Box", "Box/Size", "Box/Shape", "Box/(end)", "Fill", "Tint", "Press", "Size"};
    for (std::size_t i = 0; i < c.size(); ++i) {
        EXPECT_EQ(c[i].index, int(i) + 1);
        EXPECT_EQ(c[i].path, paths[i]);
    }
    EXPECT_EQ(c[3].choiceList, (std::vector<std::string>{"Square", "Round"}));
    // Point defaults are percent of the layer: 50 % and 25 % of 200 x 80.
    A_FloatPoint p = defaultPointPixels(c[0], 200, 80);
    EXPECT_EQ(p.x, 100);
    EXPECT_EQ(p.y, 20);
}

}  // namespace
}  // namespace hostsim
