// The suite cache against a basic suite that grants, refuses or grants nothing.
#include "support/suite_cache.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace spanlet {
namespace {

// What the fake basic suite does and saw; one test at a time uses it.
struct Basic {
    SPErr result = kSPNoError;
    bool grantNull = false;
    int held = 0;
    std::vector<std::string> log;
};
Basic* gBasic = nullptr;
const int kSuite = 0;

SPErr acquire(const char* name, A_long version, const void** suite) {
    gBasic->log.push_back("acquire " + std::string(name) + " " + std::to_string(version));
    if (gBasic->result != kSPNoError) return gBasic->result;
    *suite = gBasic->grantNull ? nullptr : &kSuite;
    ++gBasic->held;
    return kSPNoError;
}

SPErr release(const char* name, A_long version) {
    gBasic->log.push_back("release " + std::string(name) + " " + std::to_string(version));
    --gBasic->held;
    return kSPNoError;
}

class SuiteCacheTest : public ::testing::Test {
protected:
    void SetUp() override { gBasic = &basic; }
    void TearDown() override { gBasic = nullptr; }
    Basic basic;
    SPBasicSuite suite{acquire, release};
};

TEST_F(SuiteCacheTest, EachNameAndVersionOnceThenAllReleasedNewestFirst) {
    {
        SuiteCache cache(&suite);
        const int* a = nullptr;
        const int* again = nullptr;
        EXPECT_TRUE(cache.get("A", 1, a).ok());
        EXPECT_TRUE(cache.get("A", 1, again).ok());
        EXPECT_EQ(a, &kSuite);
        EXPECT_EQ(again, &kSuite);
        EXPECT_TRUE(cache.get("A", 2, a).ok());
        EXPECT_TRUE(cache.get("B", 1, a).ok());
    }
    EXPECT_EQ(basic.held, 0);
    const std::vector<std::string> expected{"acquire A 1", "acquire A 2", "acquire B 1",
                                            "release B 1", "release A 2", "release A 1"};
    EXPECT_EQ(basic.log, expected);
}

// A refusal is the host's own count; a suite granted as null is held all the same and goes back.
TEST_F(SuiteCacheTest, RefusedOrNullSuiteRaises516AndLeavesNothingHeld) {
    struct {
        const char* name;
        SPErr result;
        bool grantNull;
    } cases[] = {{"refused", 1, false}, {"granted as null", kSPNoError, true}};
    for (const auto& c : cases) {
        basic = Basic{};
        basic.result = c.result;
        basic.grantNull = c.grantNull;
        {
            SuiteCache cache(&suite);
            const int* untouched = &kSuite;
            EXPECT_EQ(cache.get("A", 1, untouched).code, PF_Err_BAD_CALLBACK_PARAM) << c.name;
            EXPECT_EQ(untouched, &kSuite) << c.name;
        }
        EXPECT_EQ(basic.held, 0) << c.name;
    }
}

TEST(SuiteCache, WithoutABasicSuiteEveryGetRaises516) {
    SuiteCache cache(nullptr);
    const int* suite = nullptr;
    EXPECT_EQ(cache.get("A", 1, suite).code, PF_Err_BAD_CALLBACK_PARAM);
}

}  // namespace
}  // namespace spanlet
