// The guard of host objects (effect handles, streams, undo groups): once, in order, on every path.
#include "support/host_handle.h"

#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

namespace spanlet {
namespace {

// What the clean-up functions were called with, and what they answer.
std::vector<std::string> g_calls;
PF_Err g_disposeResult = PF_Err_NONE;

AEGP_StreamRefH streamNamed(std::uintptr_t n) { return reinterpret_cast<AEGP_StreamRefH>(n); }

PF_Err disposeStream(AEGP_StreamRefH stream) {
    g_calls.push_back("stream " + std::to_string(reinterpret_cast<std::uintptr_t>(stream)));
    return g_disposeResult;
}
PF_Err disposeEffect(AEGP_EffectRefH) {
    g_calls.push_back("effect");
    return g_disposeResult;
}
PF_Err endGroup() {
    g_calls.push_back("end undo");
    return g_disposeResult;
}

class GuardTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_disposeResult = PF_Err_NONE;
    }
};

TEST_F(GuardTest, DisposesOnceWhatWasObtainedAndNothingElse) {
    FirstError err;
    {
        StreamHandle held(err);
        StreamHandle neverObtained(err);
        StreamHandle nullHandle(err);
        held.adopt(streamNamed(7), disposeStream);
        nullHandle.adopt(nullptr, disposeStream);
        held.reset();
        held.reset();
    }
    EXPECT_EQ(g_calls, std::vector<std::string>{"stream 7"});
    EXPECT_TRUE(err.ok());
}

TEST_F(GuardTest, AFailedCleanUpCountsOnlyWithoutAnEarlierError) {
    struct Case {
        const char* name;
        PF_Err before;
        PF_Err expected;
    };
    const Case cases[] = {{"no earlier error", PF_Err_NONE, 515}, {"earlier error kept", 513, 513}};
    for (const Case& c : cases) {
        SetUp();
        g_disposeResult = 515;
        FirstError err;
        err.keep(Status{c.before});
        {
            EffectHandle effect(err);
            StreamHandle stream(err);
            effect.adopt(reinterpret_cast<AEGP_EffectRefH>(1), disposeEffect);
            stream.adopt(streamNamed(2), disposeStream);
        }
        // A failing disposal does not stop the next one.
        EXPECT_EQ(g_calls, (std::vector<std::string>{"stream 2", "effect"})) << c.name;
        EXPECT_EQ(err.code(), c.expected) << c.name;
    }
}

// What the standard library throws (out of memory) unwinds through the guards to the wall.
TEST_F(GuardTest, UnwindingClosesTheUndoGroupThenDisposes) {
    FirstError err;
    try {
        StreamHandle stream(err);
        UndoGroup undo(err);
        stream.adopt(streamNamed(3), disposeStream);
        undo.adopt(endGroup, endUndoGroup);
        throw std::bad_alloc();
    } catch (const std::bad_alloc&) {
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"end undo", "stream 3"}));
}

TEST_F(GuardTest, UndoGroupClosesOnceAndOnlyIfOpened) {
    FirstError err;
    {
        UndoGroup neverOpened(err);
        UndoGroup opened(err);
        opened.adopt(endGroup, endUndoGroup);
        opened.reset();
        EXPECT_FALSE(opened);
    }
    EXPECT_EQ(g_calls, std::vector<std::string>{"end undo"});
}

// obtain: the guard takes the object only when the host call succeeded; its code is passed on.
TEST_F(GuardTest, ObtainAdoptsOnlyWhatTheHostGaveWithSuccess) {
    struct Case {
        const char* name;
        PF_Err callResult;
        std::vector<std::string> disposed;
    };
    const Case cases[] = {{"granted", PF_Err_NONE, {"stream 9"}}, {"refused", 513, {}}};
    for (const Case& c : cases) {
        SetUp();
        FirstError err;
        Status s;
        {
            StreamHandle stream(err);
            s = obtain(stream, disposeStream, [&](AEGP_StreamRefH* out) {
                *out = streamNamed(9);
                return c.callResult;
            });
            EXPECT_EQ(static_cast<bool>(stream), c.callResult == PF_Err_NONE) << c.name;
        }
        EXPECT_EQ(s.code, c.callResult) << c.name;
        EXPECT_EQ(g_calls, c.disposed) << c.name;
    }
}

}  // namespace
}  // namespace spanlet
