// Claims of a shared sequence's frames: which refused frames are worth looking at again.
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "render/frame_claim.h"
#include "support.h"

namespace hostsim {
namespace {

// A frame refused because another process held its claim is looked at again while that claim
// is held by a live process here, and also when the claim is gone by the time it is read: the
// owner finished in between, so the frame is in place or free. Reporting that frame as held by
// another machine made two concurrent runs end with exit 1 on frames that were done.
TEST(FrameClaims, ARefusedFrameIsLookedAtAgainUnlessNoOneHereHoldsIt) {
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof host - 1), 0);
    const std::string here = std::string("host=") + host;
    struct Case {
        const char* what;
        const char* claim;  // nullptr: no claim file
        bool worthIt;
    };
    const std::string mine = claimText();
    const std::string otherMachine = "host=" + std::string(host) + "-elsewhere pid=1 time=0";
    const std::string ended = here + " pid=999999999 time=0";
    const Case cases[] = {
        {"released since it was refused", nullptr, true},
        {"held by a live process here", mine.c_str(), true},
        {"held on another machine", otherMachine.c_str(), false},
        {"held by a process here that has ended", ended.c_str(), false},
        {"empty, naming no one", "", false},
    };
    test::ScratchDir dir;
    for (const Case& c : cases) {
        const std::string frame = dir.file("f.png");
        unlink(claimPath(frame).c_str());
        if (c.claim) test::writeFile(claimPath(frame), std::string(c.claim) + (*c.claim ? "\n" : ""));
        EXPECT_EQ(claimWorthWaitingFor(frame), c.worthIt) << c.what;
    }
}

}  // namespace
}  // namespace hostsim
