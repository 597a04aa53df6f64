// Parameter set-up through the real module: the registered controls, and how set-up fails.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>

#include "host/host.h"
#include "host/param_index.h"

namespace spanlet {
namespace {

using hostsim::CommandOptions;
using hostsim::CommandReport;
using hostsim::Host;

TEST(ParamsSetup, NeedsNoSuite) {
    Host host(SPANLET_MODULE_PATH);
    CommandOptions o;
    o.basicSuite = false;
    CommandReport r = host.paramsSetup(o);
    EXPECT_EQ(r.result, PF_Err_NONE);
    EXPECT_EQ(r.out.num_params, spanlet::kParamCount);
    EXPECT_EQ(host.controls().size(), static_cast<std::size_t>(spanlet::kParamCount - 1));
    for (const auto& call : r.calls) {
        EXPECT_NE(call.name.rfind("AcquireSuite", 0), 0u) << "acquired " << call.name;
    }
}

TEST(ParamsSetup, FirstAddParamErrorEndsSetUp) {
    // The first, a few between and the last registration.
    for (int failing : {1, 3, 30, spanlet::kParamCount - 1}) {
        Host host(SPANLET_MODULE_PATH);
        CommandOptions o;
        o.faults.push_back(hostsim::failCall("add_param", PF_Err_OUT_OF_MEMORY, failing));
        CommandReport r = host.paramsSetup(o);
        EXPECT_EQ(r.result, PF_Err_OUT_OF_MEMORY) << "failing add_param " << failing;
        EXPECT_EQ(r.out.num_params, 0) << "num_params set despite failing add_param " << failing;
        EXPECT_EQ(host.controls().size(), static_cast<size_t>(failing - 1));
        int attempts = 0;
        for (const auto& call : r.calls) attempts += call.name == "add_param";
        EXPECT_EQ(attempts, failing) << "add_param tried again after failing";
    }
}

std::string runTool(const std::string& args) {
    const std::string cmd = std::string("'") + SPANLET_HOST_PATH + "' " + args + " 2>&1";
    FILE* pipe = popen(cmd.c_str(), "r");
    if (!pipe) return {};
    std::string out;
    char buf[4096];
    while (size_t n = fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
    EXPECT_EQ(pclose(pipe), 0) << out;
    return out;
}

// The registered controls are what projects store: any change to ids, order, ranges, defaults or
// flags breaks users' projects. The golden file was reviewed control by control; refresh it only
// with scripts/refresh-golden.sh after checking the difference.
TEST(ParamsSetup, RegisteredControlsMatchTheReviewedGolden) {
    const std::string path = std::string(SPANLET_GOLDEN_DIR) + "/info.json";
    std::ifstream in(path);
    ASSERT_TRUE(in) << "missing " << path;
    const nlohmann::json golden = nlohmann::json::parse(in);
    const nlohmann::json actual =
        nlohmann::json::parse(runTool(std::string("info --json --plugin '") + SPANLET_MODULE_PATH + "'"));
    ASSERT_EQ(actual["controls"].size(), golden["controls"].size());
    for (size_t i = 0; i < golden["controls"].size(); ++i) {
        EXPECT_EQ(actual["controls"][i], golden["controls"][i]) << "control index " << i + 1;
    }
    for (const char* key : {"name", "version", "out_flags", "out_flags2", "num_params", "about"}) {
        EXPECT_EQ(actual[key], golden[key]) << key;
    }
}

}  // namespace
}  // namespace spanlet
