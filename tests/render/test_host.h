// The few host callbacks the render unit tests need where the substitute host cannot play them, with a log.
#pragma once

#include <string>
#include <vector>

#include "pf_effect.h"
#include "pf_suites.h"

namespace spanlet::test {

// One at a time: the callbacks are plain C functions and find the live instance through a global.
class TestHost {
public:
    TestHost();
    ~TestHost();
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    // Every suite is offered and every call succeeds: refused suites, a missing handle or pixel base
    // are the substitute host's fault plans (test_render_on_host.cpp).
    PF_Err transferResult = PF_Err_NONE;  // what transfer_rect returns
    // What fill leaves in every byte it covers; a host need not clear, the transfer overwrites all.
    unsigned char fillByte = 0;

    SPBasicSuite basic{};
    PF_UtilCallbacks utils{};
    PF_InData in{};

    // Calls in order: "acquire <suite>", "release <suite>", "color <param index>", "fill",
    // "pixels", "new 4", "lock", "unlock", "dispose", "transfer".
    std::vector<std::string> log;
    int acquired = 0;  // suites acquired and not yet released

    // Arguments of the last transfer_rect call.
    struct Transfer {
        PF_ProgPtr effect_ref;
        PF_Quality quality;
        PF_ModeFlags flags;
        PF_Field field;
        const PF_Rect* src_rect;
        const PF_EffectWorld* src_world;
        PF_CompositeMode mode;
        const PF_MaskWorld* mask;
        A_long x, y;
        PF_EffectWorld* dst;
    } transfer{};

    // The scratch handle's bytes at the moment it was unlocked.
    unsigned char scratchAtUnlock[4] = {};

    // Index in log of the first entry equal to text, or -1.
    int find(const std::string& text) const;
    // Number of log entries equal to text.
    int count(const std::string& text) const;

    // Parameter definitions are told apart by address; color calls log their index.
    PF_ParamDef* const* params = nullptr;
};

}  // namespace spanlet::test
