// The RAII owners of effect handles, streams and undo groups: once, in order, on every path.
#include "host/aegp_guards.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace spanlet {
namespace {

// What the clean-up functions were called with, and what they answer.
std::vector<std::string> g_calls;
PF_Err g_disposeResult = PF_Err_NONE;

// A number dressed up as a handle. It is never dereferenced here; disposeStream turns it back into
// the number, so the log shows which stream was given.
AEGP_StreamRefH streamNamed(std::uintptr_t n) { return reinterpret_cast<AEGP_StreamRefH>(n); }

// Logs before answering, so a call that is made to fail is recorded as well.
PF_Err disposeStream(AEGP_StreamRefH stream) {
    g_calls.push_back("stream " + std::to_string(reinterpret_cast<std::uintptr_t>(stream)));
    return g_disposeResult;
}
PF_Err disposeEffect(AEGP_EffectRefH) {
    g_calls.push_back("effect");
    return g_disposeResult;
}
PF_Err endUndoGroup() {
    g_calls.push_back("end undo");
    return g_disposeResult;
}

class GuardTest : public ::testing::Test {
protected:
    // The log and the answer are globals shared by all tests here, so each test must start from a
    // known state.
    void SetUp() override {
        g_calls.clear();
        g_disposeResult = PF_Err_NONE;
    }
};

TEST_F(GuardTest, DisposesOnceWhatWasObtainedAndNothingElse) {
    FirstError err;
    {
        // Three ways to hold a stream: adopted and then reset twice, never adopted, and adopted as
        // null. Only the first may reach disposeStream, and only once.
        StreamGuard held(err);
        StreamGuard neverObtained(err);
        StreamGuard nullHandle(err);
        held.adopt(streamNamed(7), disposeStream);
        nullHandle.adopt(nullptr, disposeStream);
        held.reset();
        held.reset();
    }
    // Checked after the block, so a second disposal by a destructor would show up as an extra
    // entry.
    EXPECT_EQ(g_calls, std::vector<std::string>{"stream 7"});
    EXPECT_TRUE(err.ok());
}

TEST_F(GuardTest, AFailedCleanUpCountsOnlyWithoutAnEarlierError) {
    struct Case {
        const char* name;
        PF_Err before;
        PF_Err expected;
    };
    // The two codes differ so that the final value tells which error was kept.
    const Case cases[] = {{"no earlier error", PF_Err_NONE, 515}, {"earlier error kept", 513, 513}};
    for (const Case& c : cases) {
        // gtest calls SetUp once per test, not per row; without this the second row would still
        // see the first row's calls.
        SetUp();
        g_disposeResult = 515;
        FirstError err;
        err.keep(c.before);
        {
            // Locals are destroyed in reverse order, so the stream goes before the effect, as the
            // expected log says. err lives outside the block because the guards report to it while
            // being destroyed.
            EffectGuard effect(err);
            StreamGuard stream(err);
            effect.adopt(reinterpret_cast<AEGP_EffectRefH>(1), disposeEffect);
            stream.adopt(streamNamed(2), disposeStream);
        }
        // A failing disposal does not stop the next one.
        EXPECT_EQ(g_calls, (std::vector<std::string>{"stream 2", "effect"})) << c.name;
        EXPECT_EQ(err.get(), c.expected) << c.name;
    }
}

TEST_F(GuardTest, UnwindingClosesTheUndoGroupThenDisposes) {
    FirstError err;
    try {
        // The order of declaration is what is tested: undo comes second, so unwinding destroys it
        // first and the group ends before the stream is disposed.
        StreamGuard stream(err);
        UndoGroupGuard undo(err);
        stream.adopt(streamNamed(3), disposeStream);
        undo.opened(endUndoGroup);
        throw std::runtime_error("suite refused");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(g_calls, (std::vector<std::string>{"end undo", "stream 3"}));
}

TEST_F(GuardTest, UndoGroupClosesOnceAndOnlyIfOpened) {
    FirstError err;
    {
        UndoGroupGuard neverOpened(err);
        UndoGroupGuard opened(err);
        opened.opened(endUndoGroup);
        // Closed by hand while still in scope; the destructor that follows must not end the group
        // again, and neverOpened must add nothing to the log.
        opened.close();
        EXPECT_FALSE(opened.isOpen());
    }
    EXPECT_EQ(g_calls, std::vector<std::string>{"end undo"});
}

}  // namespace
}  // namespace spanlet
