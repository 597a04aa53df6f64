// Time and keys through the host: in_data's times, the stream-value setter on keyed streams,
// Swap Colors on keyed colours, expressions following a moving null, keys in the project file.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "actions/effect_commands.h"
#include "fake_commands.h"
#include "host/host.h"
#include "actions/key_actions.h"
#include "project/project.h"
#include "support.h"
#include "actions/user_actions.h"

namespace hostsim {
namespace {

using nlohmann::json;

constexpr A_long kSizeId = 12;  // the fake module's float slider "Box/Size"

Keyframe numberKey(int frame, double v) {
    Keyframe k;
    k.frame = frame;
    k.value.number = v;
    return k;
}

// Every command carries the frame's time in the composition's timebase.
TEST(AnimationHost, EveryCommandSendsTheFramesTime) {
    Host host(HOSTSIM_FAKE_MODULE);
    host.start();
    host.project().comp.timeline = Timeline{FrameRate{30000, 1001}, 100, 10};
    CommandOptions at15;
    at15.frame = 15;
    EXPECT_STREQ(host.run(kFakeReportTime, at15).out.return_msg, "5005 1001 30000 100100");
    EXPECT_STREQ(host.run(kFakeReportTime).out.return_msg, "0 1001 30000 100100");
}

// The host refuses AEGP_SetStreamValue on a stream with keys and changes nothing; the module's
// error path then gives everything back. Without keys the same call sets the value.
TEST(AnimationHost, SettingAKeyedStreamIsRefusedAndNothingStaysAcquired) {
    Host host(HOSTSIM_FAKE_MODULE);
    host.start();
    host.project() = newProject(host.controls(), ProjectSettings{9, 5, "", "Solid 1", "Spanlet", {}});
    CommandReport plain = host.run(kFakeSetSizeStream);
    EXPECT_EQ(plain.result, PF_Err_NONE);
    EXPECT_EQ(effectInstance(host.project()).values.at(kSizeId).number, 50);

    effectInstance(host.project()).keys[kSizeId] = {numberKey(0, 10), numberKey(20, 90)};
    const json before = projectToJson(host.project(), host.controls());
    CommandReport keyed = host.run(kFakeSetSizeStream);
    EXPECT_EQ(keyed.result, PF_Err_BAD_CALLBACK_PARAM);
    EXPECT_TRUE(isClean(keyed)) << leftoverSummary(keyed);
    EXPECT_EQ(projectToJson(host.project(), host.controls()), before);
}

class AnimationProject : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        host_ = new Host(SPANLET_MODULE_PATH);
        host_->start();
    }
    static void TearDownTestSuite() {
        delete host_;
        host_ = nullptr;
    }
    static const std::vector<Control>& controls() { return host_->controls(); }
    static Host& host() { return *host_; }
    static const Control& control(const std::string& name) { return resolveControl(controls(), name); }

    static Host* host_;
};

Host* AnimationProject::host_ = nullptr;

// The module's Swap Colors changes params[] and marks both colours changed; on keyed colours the
// host records the change as keys at the press's frame, as it does for an animated value. The
// command ends clean: the effect reference it took is given back. Other frames keep their keys.
TEST_F(AnimationProject, SwapColorsOnKeyedColoursKeysThePressFrame) {
    host().project() = newProject(controls());
    openEffect(host());
    keyControls(host(), {"Start Color@0=#FF0000", "Start Color@20=#0000FF", "End Color@0=#00FF00"}, {});
    pressButton(host(), "Swap Colors", 10);  // throws on an error or anything left behind
    const EffectInstance& e = effectInstance(host().project());
    const std::vector<Keyframe>& start = e.keys.at(control("Start Color").id);
    const std::vector<Keyframe>& end = e.keys.at(control("End Color").id);
    ASSERT_EQ(start.size(), 3u);
    ASSERT_EQ(end.size(), 2u);
    // Start Color at 10 was halfway from red to blue (128, 0, 128 rounded); End Color held green.
    EXPECT_EQ(start[1].frame, 10);
    EXPECT_EQ(settableValue(control("Start Color"), start[1].value), "#00FF00");
    EXPECT_EQ(end[1].frame, 10);
    EXPECT_EQ(settableValue(control("End Color"), end[1].value), "#800080");
    EXPECT_EQ(settableValue(control("Start Color"), start[2].value), "#0000FF");
}

// The module marks Curvature changed on every interface update; handed back unchanged, it is no
// edit: each command opening the project must not add a key at the first frame or at its own.
TEST_F(AnimationProject, AnUnchangedValueHandedBackAddsNoKey) {
    host().project() = newProject(controls());
    openEffect(host());
    keyControls(host(), {"Curvature@10=10"}, {});
    openEffect(host());
    keyControls(host(), {"Curvature@20=50"}, {});
    openEffect(host());
    keyControls(host(), {"Curvature End@30=10"}, {});
    const EffectInstance& e = effectInstance(host().project());
    std::vector<int> frames;
    for (const Keyframe& k : e.keys.at(control("Curvature").id)) frames.push_back(k.frame);
    EXPECT_EQ(frames, (std::vector<int>{10, 20}));
}

// A null with Position keys moves the end tied to it from frame to frame.
TEST_F(AnimationProject, ExpressionsFollowANullAtTheFramesTime) {
    host().project() = newProject(controls());
    openEffect(host());
    pressButton(host(), "Create Nulls");
    moveLayer(host().project(), "Solid 1_Spanlet_End", "100,200", 0, {});
    moveLayer(host().project(), "Solid 1_Spanlet_End", "300,600", 10, {});
    const A_long end = control("End").id;
    auto endAt = [&](int frame) { return evaluatedEffect(host().project(), controls(), nullptr, frame).values.at(end).point; };
    EXPECT_EQ(endAt(0).x, 100);
    EXPECT_EQ(endAt(5).x, 200);
    EXPECT_EQ(endAt(5).y, 400);
    EXPECT_EQ(endAt(40).y, 600);
    EXPECT_THROW(moveLayer(host().project(), "Solid 1_Spanlet_End", "1,1"), Error);  // keyed: needs --at
}

// Keys of every kind survive save and load by disk id, whatever order the file lists them in.
TEST_F(AnimationProject, KeysRoundTripByDiskIdShuffledOrNot) {
    host().project() = newProject(controls(), ProjectSettings{1920, 1080, "", "Solid 1", "Spanlet",
                                                              Timeline{FrameRate{24000, 1001}, 240, 100}});
    openEffect(host());
    keyControls(host(), {"Trim Paths/End@100=0", "Trim Paths/End@124=100", "Start@110=10,20", "Style/Color@100=#102030"},
                KeyStyle{"ease", {}, {}});
    keyControls(host(), {"Cap Style@120=Butt", "Trim Paths/Offset@100=0"}, {});
    keyControls(host(), {"Trim Paths/Offset@200=50"}, KeyStyle{{}, "12.5,80", {}});
    pressButton(host(), "Create Nulls");
    moveLayer(host().project(), "Solid 1_Spanlet_Start", "5,6", 130, KeyStyle{"hold", {}, {}});
    const json written = projectToJson(host().project(), controls());

    json shuffled = written;
    std::mt19937 random(7);
    for (json& layer : shuffled["composition"]["layers"]) {
        for (json& effect : layer["effects"]) std::shuffle(effect["controls"].begin(), effect["controls"].end(), random);
    }
    for (const json& file : {written, shuffled}) {
        const Project back = projectFromJson(file, controls(), nullptr, "p");
        EXPECT_EQ(projectToJson(back, controls()), written);
        EXPECT_EQ(back.comp.timeline.rate, (FrameRate{24000, 1001}));
        EXPECT_EQ(back.comp.timeline.startFrame, 100);
    }
    // Format 2 files have no time of their own: 30 fps from frame 0, their duration in frames.
    json old = written;
    old["format"] = 2;
    old["composition"]["duration"] = json::array({300, 30});
    const Project two = projectFromJson(old, controls(), nullptr, "old");
    EXPECT_EQ(two.comp.timeline.rate, (FrameRate{30, 1}));
    EXPECT_EQ(two.comp.timeline.durationFrames, 300);
    EXPECT_EQ(two.comp.timeline.startFrame, 0);
}

TEST_F(AnimationProject, BadTimesAndKeysInFilesAreRefusedWithTheReason) {
    host().project() = newProject(controls());
    keyControls(host(), {"Trim Paths/End@0=0", "Trim Paths/End@10=100"}, {});
    const json good = projectToJson(host().project(), controls());
    auto with = [&](const std::function<void(json&)>& change) {
        json j = good;
        change(j);
        return j;
    };
    auto keysOf = [](json& j, A_long id) -> json& {
        for (json& c : j["composition"]["layers"][0]["effects"][0]["controls"]) {
            if (c["id"] == id) return c["keys"];
        }
        throw std::logic_error("no such id in the fixture");
    };
    const A_long end = control("Trim Paths/End").id;
    struct Case {
        const char* name;
        json file;
        const char* expected;
    } cases[] = {
        {"rate 0", with([](json& j) { j["composition"]["frame_rate"] = json::array({0, 1}); }), "\"frame_rate\" is [0,1]"},
        {"no frames", with([](json& j) { j["composition"]["duration_frames"] = 0; }), "\"duration_frames\" is 0"},
        {"negative start", with([](json& j) { j["composition"]["start_frame"] = -1; }), "\"start_frame\" is -1"},
        {"two keys at one frame", with([&](json& j) { keysOf(j, end)[1]["frame"] = 0; }), "key at frame 0 appears twice"},
        {"key out of range", with([&](json& j) { keysOf(j, end)[1]["value"] = 500; }), "valid range 0 to 100"},
        {"unknown interpolation", with([&](json& j) { keysOf(j, end)[0]["out"] = "smooth"; }), "\"out\" is \"smooth\""},
        {"no keys in the list", with([&](json& j) { keysOf(j, end) = json::array(); }), "not a non-empty array"},
        {"ease outside its range", with([&](json& j) {
             keysOf(j, end)[0]["out"] = "bezier";
             keysOf(j, end)[0]["ease_out"] = json::array({0, 0});
         }),
         "influence 0.1 to 100"},
        {"a key on a button", with([](json& j) {
             j["composition"]["layers"][0]["effects"][0]["controls"].push_back(
                 {{"id", 54}, {"keys", json::array({{{"frame", 0}, {"value", nullptr}}})}, {"value", nullptr}});
         }),
         "cannot be animated"},
        {"a hold-only key made linear", with([](json& j) {
             for (json& c : j["composition"]["layers"][0]["effects"][0]["controls"]) {
                 if (c["id"] == 46) c["keys"] = json::array({{{"frame", 0}, {"value", 1}, {"out", "linear"}}});
             }
         }),
         "can only hold"},
    };
    for (const Case& c : cases) {
        const std::string said = test::refusal([&] { projectFromJson(c.file, controls(), nullptr, "p"); });
        EXPECT_NE(said.find(c.expected), std::string::npos) << c.name << ": " << said;
    }
}

}  // namespace
}  // namespace hostsim
