// The entry point's command table, About, global set-up and the suite rules, through the real module.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "host/host.h"

namespace spanlet {
namespace {

using hostsim::CommandOptions;
using hostsim::CommandReport;
using hostsim::Host;

// Sends single commands to the real module through a simulated host and judges the report that
// comes back: result code, output record and host calls. The tests build their own Host, and
// CommandOptions choose the application, withhold the basic suite or make a named call fail. Where
// a command must do nothing, the output is compared byte for byte with a zeroed record; where
// suites are in play, isClean must find nothing left over.
bool outDataUntouched(const PF_OutData& out) {
    static const PF_OutData zero{};
    return std::memcmp(&out, &zero, sizeof out) == 0;
}

TEST(CommandTable, UnlistedCommandsReturnNoneAndTouchNothing) {
    Host host(SPANLET_MODULE_PATH);
    for (PF_Cmd cmd : {2, 3, 5, 6, 7, 8, 9, 10, 12, 15, 16, 17, 18, 23, 24, 99, -1}) {
        CommandReport r = host.run(cmd);
        EXPECT_EQ(r.result, PF_Err_NONE) << "command " << cmd;
        EXPECT_TRUE(outDataUntouched(r.out)) << "command " << cmd;
        EXPECT_TRUE(r.calls.empty()) << "command " << cmd << " called the host";
    }
}

TEST(GlobalSetup, ReportsVersionFlagsAndRegisters) {
    for (A_long appl : {PF_APPL_ID_AFTER_EFFECTS, PF_APPL_ID_PREMIERE}) {
        // A new Host for each application, so the name and plug-in id checked below cannot be left
        // from the previous pass.
        Host host(SPANLET_MODULE_PATH);
        CommandOptions o;
        o.applId = appl;
        CommandReport r = host.globalSetup(o);
        EXPECT_EQ(r.result, PF_Err_NONE);
        // The packed form of version 1.5.4, build 1: 1 << 19 is 0x80000, 5 << 15 is 0x28000, 4 <<
        // 11 is 0x2000, plus 1. It has to move together with the version in the About text.
        EXPECT_EQ(r.out.my_version, 0x000AA001u);
        EXPECT_EQ(r.out.out_flags, 0x44);
        EXPECT_EQ(r.out.out_flags2, 0x8);
        EXPECT_EQ(host.registeredName(), "Spanlet");
        EXPECT_NE(host.pluginId(), 0);
        EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
        // No global, sequence or frame data is ever handed to the host.
        EXPECT_EQ(r.out.global_data, nullptr);
        EXPECT_EQ(r.out.sequence_data, nullptr);
        EXPECT_EQ(r.out.frame_data, nullptr);
    }
}

TEST(GlobalSetup, DescriptionAgreesWithWhatTheModuleReports) {
    Host host(SPANLET_MODULE_PATH);
    CommandReport r = host.globalSetup();
    // An empty string means agreement; comparing with it puts whatever mismatch is reported into
    // the failure message.
    EXPECT_EQ(hostsim::checkAgainstDescription(r.out, host.description()), "");
    EXPECT_EQ(host.description().entryPoint, "EntryPointFunc");
}

// Each way a suite can be missing: the command ends with 516 and holds nothing afterwards.
struct SuiteFailureCase {
    // Becomes part of the generated test name, so it must be unique and hold only letters, digits
    // and underscores.
    const char* name;
    PF_Cmd cmd;
    bool basicSuite;
    const char* refusedCall;  // empty: none refused
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the struct's namespace;
// without it a failing case is printed as raw bytes.
void PrintTo(const SuiteFailureCase& c, std::ostream* os) { *os << c.name; }

class SuiteFailure : public ::testing::TestWithParam<SuiteFailureCase> {};

TEST_P(SuiteFailure, EndsWith516AndReleasesEverything) {
    const SuiteFailureCase& c = GetParam();
    Host host(SPANLET_MODULE_PATH);
    CommandOptions o;
    o.basicSuite = c.basicSuite;
    // Tests the first character, so refusedCall may be empty but must not be null.
    if (*c.refusedCall) o.faults.push_back(hostsim::failCall(c.refusedCall, PF_Err_BAD_CALLBACK_PARAM));
    CommandReport r = host.run(c.cmd, o);
    EXPECT_EQ(r.result, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
    if (c.cmd == PF_Cmd_GLOBAL_SETUP) {
        // Version and flags are set before the suites are looked for.
        EXPECT_EQ(r.out.my_version, 0x000AA001u);
        EXPECT_EQ(r.out.out_flags, 0x44);
        EXPECT_EQ(r.out.out_flags2, 0x8);
    }
    if (c.cmd == PF_Cmd_ABOUT) {
        EXPECT_EQ(r.out.return_msg[0], '\0');
    }
}

// Two commands, each with two ways to fail. The last argument names the instances, as in
// Cases/SuiteFailure.EndsWith516AndReleasesEverything/AboutAnsiRefused.
INSTANTIATE_TEST_SUITE_P(
    Cases, SuiteFailure,
    ::testing::Values(
        SuiteFailureCase{"GlobalSetupWithoutBasicSuite", PF_Cmd_GLOBAL_SETUP, false, ""},
        SuiteFailureCase{"GlobalSetupUtilityRefused", PF_Cmd_GLOBAL_SETUP, true,
                         "AcquireSuite AEGP Utility Suite 11"},
        SuiteFailureCase{"AboutWithoutBasicSuite", PF_Cmd_ABOUT, false, ""},
        SuiteFailureCase{"AboutAnsiRefused", PF_Cmd_ABOUT, true, "AcquireSuite PF ANSI Suite 1"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(GlobalSetup, RegistrationErrorIsTheResult) {
    Host host(SPANLET_MODULE_PATH);
    CommandOptions o;
    // This code differs from the 516 of a missing suite, so a pass shows the registration call's
    // own error coming through.
    o.faults.push_back(hostsim::failCall("AEGP_RegisterWithAEGP", PF_Err_OUT_OF_MEMORY));
    CommandReport r = host.globalSetup(o);
    EXPECT_EQ(r.result, PF_Err_OUT_OF_MEMORY);
    EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
}

TEST(About, AfterEffectsGetsTheTextWithinTheMessageBound) {
    Host host(SPANLET_MODULE_PATH);
    CommandReport r = host.about();
    EXPECT_EQ(r.result, PF_Err_NONE);
    // strnlen keeps the read inside the array even if the module left out the terminator.
    const std::string text(r.out.return_msg, strnlen(r.out.return_msg, sizeof r.out.return_msg));
    EXPECT_EQ(text, "Spanlet v1.5.4\nDraws a curved bezier from point A to point B.\n");
    EXPECT_LT(text.size(), 256u);
    EXPECT_TRUE(hostsim::isClean(r)) << hostsim::leftoverSummary(r);
}

TEST(About, PremiereGetsNothing) {
    Host host(SPANLET_MODULE_PATH);
    CommandOptions o;
    o.applId = PF_APPL_ID_PREMIERE;
    CommandReport r = host.about(o);
    EXPECT_EQ(r.result, PF_Err_NONE);
    EXPECT_TRUE(outDataUntouched(r.out));
    EXPECT_TRUE(r.calls.empty());
}

}  // namespace
}  // namespace spanlet
