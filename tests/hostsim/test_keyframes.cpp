// Keyframe interpolation against values worked by hand from the host's temporal Bezier, and the
// composition's time texts: rates, times, durations, frame lists, output patterns.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "project/comp_time.h"
#include "project/frame_list.h"
#include "project/keyframes.h"
#include "support/error.h"

namespace hostsim {
namespace {

// Influences are percentages, so this is an exact third, not 33.33. With the same influence on the
// other side of the segment, time equals the curve parameter, which is what lets the speed cases
// below be worked by hand to 1e-9.
constexpr double kThirdPercent = 100.0 / 3;

// Fills only value.number, so it serves Float keys. The arguments go in before out: key(0, 0, L,
// H) is reached linearly and then held. A segment is shaped by its first key's out side and its
// second key's in side.
Keyframe key(int frame, double number, Interpolation in = Interpolation::Linear, Interpolation out = Interpolation::Linear,
             Ease easeIn = {}, Ease easeOut = {}) {
    Keyframe k;
    k.frame = frame;
    k.value.number = number;
    k.in = in;
    k.out = out;
    k.easeIn = easeIn;
    k.easeOut = easeOut;
    return k;
}

const Interpolation L = Interpolation::Linear, H = Interpolation::Hold, B = Interpolation::Bezier;

// With both influences at 1/3 the time curve is x(u) = u, so Easy Ease is 3u^2 - 2u^3 (smoothstep).
// With both at 100 % and speed 0, u = 1/4 gives x = 3u(1-u)^2 + u^3 = 0.4375 and
// y = 3(1-u)u^2 + u^3 = 0.15625. A slider's speeds lift the handles: y1 = v0 + speed * a * T.
TEST(Keyframes, SlidersFollowTheHandWorkedCurve) {
    // An Ease is speed first, then influence in percent. The 100 % case is sampled at frame 7 of
    // 16 because 7/16 = 0.4375, the x worked out above for u = 1/4.
    const Ease easy = kEasyEase, full{0, 100};
    struct Case {
        const char* name;
        std::vector<Keyframe> keys;
        // The frame may be fractional. The rate matters only where a key has a speed, since speeds
        // are per second: keys 30 frames apart at 30 fps make T = 1 s, keys 10 apart make T = 1/3
        // s.
        double fps, frame, expected;
    } cases[] = {
        {"linear halfway", {key(0, 0), key(10, 100)}, 30, 5, 50},
        {"linear quarter", {key(0, 0), key(10, 100)}, 30, 2.5, 25},
        {"before the first key it holds", {key(10, 4), key(20, 8)}, 30, 3, 4},
        {"after the last key it holds", {key(10, 4), key(20, 8)}, 30, 25, 8},
        {"hold keeps the value up to the next key", {key(0, 0, L, H), key(10, 100)}, 30, 9.99, 0},
        {"hold reaches the next key at its frame", {key(0, 0, L, H), key(10, 100)}, 30, 10, 100},
        {"easy ease at a quarter", {key(0, 0, B, B, easy, easy), key(16, 100, B, B, easy, easy)}, 30, 4, 15.625},
        {"easy ease halfway", {key(0, 0, B, B, easy, easy), key(16, 100, B, B, easy, easy)}, 30, 8, 50},
        {"easy ease at three quarters", {key(0, 0, B, B, easy, easy), key(16, 100, B, B, easy, easy)}, 30, 12, 84.375},
        {"influence 100 % at u = 1/4", {key(0, 0, B, B, full, full), key(16, 100, B, B, full, full)}, 30, 7, 15.625},
        // y1 = 0 + 300 * 1/3 * 1 s = 100, y2 = 100: y(1/2) = 100 (3u - 3u^2 + u^3) = 87.5.
        {"outgoing speed 300/s", {key(0, 0, L, B, {}, Ease{300, kThirdPercent}), key(30, 100, B, L, easy)}, 30, 15, 87.5},
        // Linear out: y1 = 100/3; eased in: y2 = 100; y(1/2) = 100 (1/8 + 3/8 + 1/8) = 62.5.
        {"linear out into an eased key", {key(0, 0), key(16, 100, B, L, easy)}, 30, 8, 62.5},
        {"equal values with easy ease stay", {key(0, 40, B, B, easy, easy), key(10, 40, B, B, easy, easy)}, 30, 3, 40},
        // T = 1/3 s, y1 = 40 + 30 * 1/3 * 1/3 = 40 + 10/3, y2 = 40: y(1/2) = 40 + 3/8 * 10/3 = 41.25.
        {"equal values with a speed bulge", {key(0, 40, L, B, {}, Ease{30, kThirdPercent}), key(10, 40, B, L, easy)}, 30, 5,
         41.25},
        {"three keys, second segment", {key(0, 0), key(10, 100), key(20, 50)}, 30, 15, 75},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(valueAt(c.keys, ControlType::Float, c.frame, c.fps).number, c.expected, 1e-9) << c.name;
    }
}

// Compared with EXPECT_EQ, not within a tolerance. 0.1, 33.3 and -2.7 have no exact binary form,
// so a value recomputed through the curve could differ in its last bit. The uneven spacing, the
// speeds and the 29.97 rate keep rounding errors from cancelling by luck.
TEST(Keyframes, AtAKeyTheValueIsExactlyTheKeys) {
    const std::vector<Keyframe> keys = {key(0, 0.1, B, B, kEasyEase, kEasyEase), key(7, 33.3, B, B, kEasyEase, kEasyEase),
                                        key(19, -2.7, B, B, Ease{5, 80}, Ease{-3, 12})};
    for (const Keyframe& k : keys) EXPECT_EQ(valueAt(keys, ControlType::Float, k.frame, 29.97).number, k.value.number);
}

// Easy Ease is symmetric: s(x) + s(1 - x) = 1, and it rises monotonically.
TEST(Keyframes, EasyEaseIsSymmetricAndMonotone) {
    // Values 0 and 1 make the slider's number the ease s itself, and 100 frames make the frame a
    // percentage of the way.
    const std::vector<Keyframe> keys = {key(0, 0, B, B, kEasyEase, kEasyEase), key(100, 1, B, B, kEasyEase, kEasyEase)};
    // Starting at 0 makes the first comparison check as well that the curve does not begin below
    // its first key.
    double last = 0;
    for (int i = 0; i <= 1000; ++i) {
        // Dividing the counter, instead of adding 0.1 each time, builds up no error, so the last
        // sample falls exactly on the key at frame 100.
        const double x = i / 10.0;
        const double s = valueAt(keys, ControlType::Float, x, 30).number;
        EXPECT_NEAR(s + valueAt(keys, ControlType::Float, 100 - x, 30).number, 1, 1e-12) << x;
        EXPECT_GE(s, last) << x;
        last = s;
    }
}

// One kind and one ease serve both sides of the key, which is enough for segments that are the
// same at both ends.
Keyframe colorKey(int frame, PF_Pixel c, Interpolation kind = L, Ease e = {}) {
    Keyframe k;
    k.frame = frame;
    k.value.color = c;
    k.in = k.out = kind;
    k.easeIn = k.easeOut = e;
    return k;
}

// Like key(), with in before out, but it fills value.point, the member that is read back for
// ControlType::Point.
Keyframe pointKey(int frame, double x, double y, Interpolation in = L, Interpolation out = L, Ease easeIn = {},
                  Ease easeOut = {}) {
    Keyframe k;
    k.frame = frame;
    k.value.point = A_FloatPoint{x, y};
    k.in = in;
    k.out = out;
    k.easeIn = easeIn;
    k.easeOut = easeOut;
    return k;
}

// Colours per channel, rounded to 8 bits: red 0 -> 200, green 0 -> 100, blue 50 -> 0.
TEST(Keyframes, ColoursMovePerChannel) {
    // The order is alpha, red, green, blue. Blue falls while red and green rise, so rounding is
    // tried in both directions: at a quarter of the ease, green 15.625 must become 16, where
    // cutting off the fraction would give 15.
    const PF_Pixel from{255, 0, 0, 50}, to{255, 200, 100, 0};
    struct Case {
        const char* name;
        Interpolation kind;
        double frame;
        PF_Pixel expected;
    } cases[] = {
        {"linear halfway", L, 5, {255, 100, 50, 25}},
        {"linear at 3/10", L, 3, {255, 60, 30, 35}},
        // s = 0.15625: 31.25, 15.625, 50 - 7.8125 = 42.1875.
        {"easy ease at a quarter", B, 2.5, {255, 31, 16, 42}},
        {"hold", H, 9, from},
    };
    for (const Case& c : cases) {
        // Only the Bezier case gets an ease; linear and hold keys carry the default one, as they
        // have no handles to shape.
        const Ease e = c.kind == B ? kEasyEase : Ease{};
        const std::vector<Keyframe> keys = {colorKey(0, from, c.kind, e), colorKey(10, to, c.kind, e)};
        const PF_Pixel got = valueAt(keys, ControlType::Color, c.frame, 30).color;
        EXPECT_EQ(got.alpha, c.expected.alpha) << c.name;
        EXPECT_EQ(got.red, c.expected.red) << c.name;
        EXPECT_EQ(got.green, c.expected.green) << c.name;
        EXPECT_EQ(got.blue, c.expected.blue) << c.name;
    }
}

// Points move on the straight line between keys; the ease works along its length L.
TEST(Keyframes, PointsMoveAlongTheirPath) {
    // The 300 by 400 step is a path of length 500, so a share of the way scales both coordinates
    // alike. In the last case the path has length 0 while the key has a speed of 900: dividing by
    // the length, as the speed case does, would give no usable number, and the point must still be
    // (7, 8).
    struct Case {
        const char* name;
        std::vector<Keyframe> keys;
        double frame, x, y;
    } cases[] = {
        {"linear halfway", {pointKey(0, 0, 0), pointKey(10, 300, 400)}, 5, 150, 200},
        // u = 0.2: s = 3 * 0.04 - 2 * 0.008 = 0.104 of (300, 400).
        {"easy ease at a fifth", {pointKey(0, 0, 0, B, B, kEasyEase, kEasyEase), pointKey(10, 300, 400, B, B, kEasyEase, kEasyEase)}, 2,
         31.2, 41.6},
        {"around a corner", {pointKey(0, 0, 0), pointKey(10, 100, 0), pointKey(20, 100, 100)}, 15, 100, 50},
        // L = 500, T = 1 s: y1 = 1500 * 1/3 / 500 = 1, linear in: y2 = 2/3; y(1/2) = 3/8 + 1/4 + 1/8 = 0.75.
        {"speed along the path", {pointKey(0, 0, 0, L, B, {}, Ease{1500, kThirdPercent}), pointKey(30, 300, 400)}, 15, 225, 300},
        {"keys at one place stay", {pointKey(0, 7, 8, B, B, kEasyEase, Ease{900, 50}), pointKey(10, 7, 8)}, 4, 7, 8},
    };
    for (const Case& c : cases) {
        const A_FloatPoint p = valueAt(c.keys, ControlType::Point, c.frame, 30).point;
        EXPECT_NEAR(p.x, c.x, 1e-9) << c.name;
        EXPECT_NEAR(p.y, c.y, 1e-9) << c.name;
    }
}

// These controls keep their value in integer, which key() does not set, so the keys are filled in
// by hand. Frame 9.9 must still give the first value: a fractional frame is not rounded up to the
// next key.
TEST(Keyframes, PopupsAndCheckboxesOnlyHold) {
    Keyframe a, b;
    a.frame = 0, a.value.integer = 1, a.in = a.out = H;
    b.frame = 10, b.value.integer = 2, b.in = b.out = H;
    EXPECT_EQ(valueAt({a, b}, ControlType::Popup, 9, 30).integer, 1);
    EXPECT_EQ(valueAt({a, b}, ControlType::Popup, 10, 30).integer, 2);
    EXPECT_EQ(valueAt({a, b}, ControlType::Checkbox, 9.9, 30).integer, 1);
}

TEST(Keyframes, KeysThatCannotBeAreRefused) {
    // The style holds three texts: the interpolation, the ease-in and the ease-out, with {} for
    // one not given. The expected text is only a part of the message, so the rest of the wording
    // may change.
    struct Case {
        const char* name;
        ControlType type;
        KeyStyle style;
        const char* expected;
    } cases[] = {
        {"button", ControlType::Button, {}, "is a button and cannot be animated"},
        {"group", ControlType::GroupStart, {}, "cannot be animated"},
        {"popup given ease", ControlType::Popup, {"ease", {}, {}}, "can only hold its value between keys"},
        {"checkbox given linear", ControlType::Checkbox, {"linear", {}, {}}, "can only hold"},
        {"popup given an ease-in", ControlType::Popup, {{}, "0,33", {}}, "leave out --ease-in and --ease-out"},
        {"unknown interpolation", ControlType::Float, {"smooth", {}, {}}, "is not linear, hold or ease"},
        {"hold with an ease", ControlType::Float, {"hold", {}, "0,50"}, "takes no --ease-in or --ease-out"},
        {"influence 0", ControlType::Float, {{}, "0,0", {}}, "influence 0.1 to 100"},
        {"influence over 100", ControlType::Float, {{}, {}, "5,101"}, "influence 0.1 to 100"},
        {"no influence", ControlType::Float, {{}, "5", {}}, "is not SPEED,INFLUENCE"},
        {"speed not a number", ControlType::Float, {{}, "fast,50", {}}, "is not SPEED,INFLUENCE"},
    };
    for (const Case& c : cases) {
        try {
            makeKey("Thing", c.type, 0, ControlValue{}, c.style);
            // Reached only when makeKey returns without throwing. ADD_FAILURE records that and
            // lets the loop go on, so one run shows every case that is wrongly accepted.
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
    }
    // Asking for ease with only the outgoing side spelled out leaves the incoming side at Easy
    // Ease, while "10,75" is read as speed 10 and influence 75.
    Keyframe made = makeKey("Size", ControlType::Float, 4, ControlValue{}, KeyStyle{"ease", {}, "10,75"});
    EXPECT_EQ(made.in, B);
    EXPECT_EQ(made.easeIn, kEasyEase);
    EXPECT_EQ(made.easeOut, (Ease{10, 75}));
    // With no style at all the control type decides: a popup key holds, a slider key is linear.
    EXPECT_EQ(makeKey("Shape", ControlType::Popup, 4, ControlValue{}, {}).out, H);
    EXPECT_EQ(makeKey("Size", ControlType::Float, 4, ControlValue{}, {}).out, L);

    // Two keys on one frame would leave the value there undecided, so the list is refused instead
    // of one key winning.
    std::vector<Keyframe> twice = {key(3, 1), key(3, 2)};
    EXPECT_THROW(checkKeys(twice, ControlType::Float, "x"), Error);
    // checkKeys sorts the caller's vector in place, so keys may be added in any order. With three
    // keys, checking the two ends also fixes the middle one.
    std::vector<Keyframe> shuffled = {key(9, 1), key(3, 2), key(6, 3)};
    checkKeys(shuffled, ControlType::Float, "x");
    EXPECT_EQ(shuffled.front().frame, 3);
    EXPECT_EQ(shuffled.back().frame, 9);
}

TEST(CompositionTime, RatesDurationsAndTimes) {
    EXPECT_EQ(parseFrameRate("30"), (FrameRate{30, 1}));
    EXPECT_EQ(parseFrameRate("30000/1001"), (FrameRate{30000, 1001}));
    // The usual decimal spellings stand for the exact 1001 fractions: 29.97 is 30000/1001, not
    // 2997/100. Other decimals become a reduced fraction, as 12.5 becomes 25/2, and a given
    // fraction is reduced too.
    EXPECT_EQ(parseFrameRate("29.97"), (FrameRate{30000, 1001}));
    EXPECT_EQ(parseFrameRate("23.976"), (FrameRate{24000, 1001}));
    EXPECT_EQ(parseFrameRate("12.5"), (FrameRate{25, 2}));
    EXPECT_EQ(parseFrameRate("50/2"), (FrameRate{25, 1}));
    // "nan" and "inf" are listed because common number parsers accept them as numbers. "2000" is
    // well formed and is refused for its size alone.
    for (const char* bad : {"0", "-24", "nan", "1/0", "0/5", "", "24fps", "2000", "inf"}) {
        EXPECT_THROW(parseFrameRate(bad), Error) << bad;
    }
    // A bare number counts frames, and a trailing s makes it seconds: 5 s at 24 fps is 120 frames.
    // A duration that comes to no frames is refused below.
    EXPECT_EQ(parseDuration("150", FrameRate{30, 1}), 150);
    EXPECT_EQ(parseDuration("5s", FrameRate{24, 1}), 120);
    EXPECT_EQ(parseDuration("10s", FrameRate{30000, 1001}), 300);  // 299.7 frames, to the nearest
    for (const char* bad : {"0", "0s", "-5", "nans", "5 s", "x"}) EXPECT_THROW(parseDuration(bad, FrameRate{}), Error) << bad;

    // 24 fps, 100 frames long, numbered from 10, so its frames are 10 to 109. The start is not 0
    // so that a forgotten offset shows.
    const Timeline t{FrameRate{24, 1}, 100, 10};
    struct Case {
        const char* text;
        // A bare number is already a frame number of the composition, while seconds and timecodes
        // count from its start: 1.5 s is 36 frames, plus 10 gives 46. The last case gives 60 * 24
        // + 10 = 1450, far past frame 109, so parseTime itself does not check the end.
        int frame;
    } good[] = {{"12", 12}, {"10", 10}, {"1.5s", 46}, {"0s", 10}, {"00:00:01:12", 46}, {"00:01:00:00", 1450}};
    for (const Case& c : good) EXPECT_EQ(parseTime(c.text, t), c.frame) << c.text;
    struct Bad {
        const char* text;
        const char* expected;
    } bad[] = {{"-1", "negative"},          {"9", "before the composition's first frame 10"}, {"nans", "not a finite"},
               {"-0.5s", "before the composition's start"}, {"00:00:00:24", "frames below 24"}, {"1:2", "is not a time"},
               {"12f", "is not a time"},    {"", "is not a time"}};
    for (const Bad& c : bad) {
        try {
            parseTime(c.text, t);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.text << ": " << e.what();
        }
    }
    // The way back takes the start off first: 46 - 10 = 36 frames, which is 1 second and 12 frames
    // at 24 fps.
    EXPECT_EQ(formatTimecode(46, t), "00:00:01:12");

    // 29.97 fps from frame 10: one frame is 1001 ticks of 1/30000 s.
    const InDataTime time = inDataTime(Timeline{FrameRate{30000, 1001}, 100, 10}, 15);
    // Time runs from the composition's start, so frame 15 is 5 steps in. Using the rate's
    // numerator as the scale and its denominator as the step keeps every time a whole number, with
    // no drift at 29.97 fps.
    EXPECT_EQ(time.currentTime, 5 * 1001);
    EXPECT_EQ(time.timeStep, 1001);
    EXPECT_EQ(time.timeScale, 30000u);
    EXPECT_EQ(time.totalTime, 100 * 1001);
}

TEST(CompositionTime, FrameListsAndPatterns) {
    const Timeline t{FrameRate{30, 1}, 150, 0};
    // Both ends of a range belong to it: 11 + 1 + 11 = 23 frames.
    EXPECT_EQ(parseFrameList("0-10,20,30-40", 1, t).size(), 23u);
    EXPECT_EQ(parseFrameList("0-10", 3, t), (std::vector<int>{0, 3, 6, 9}));
    EXPECT_EQ(parseFrameList("7", 1, t), (std::vector<int>{7}));
    EXPECT_EQ(parseFrameList("4-6,5-7", 1, t), (std::vector<int>{4, 5, 6, 7}));  // each frame once
    // A range that runs partly outside the composition is refused whole, not cut to fit. "-3" is
    // neither a negative frame nor a range without a start, and a step of 0 would never reach the
    // end of a range.
    struct Bad {
        const char* text;
        int every;
        const char* expected;
    } bad[] = {{"5-3", 1, "empty range"},          {"", 1, "is not A-B or A"},          {"0-10", 0, "--every 0"},
               {"140-160", 1, "whose frames are 0-149"}, {"1,,2", 1, "is not A-B or A"}, {"-3", 1, "is not A-B or A"},
               {"a-b", 1, "is not A-B or A"}};
    for (const Bad& c : bad) {
        try {
            parseFrameList(c.text, c.every, t);
            ADD_FAILURE() << c.text << " accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.text << ": " << e.what();
        }
    }
    // Overlapping parts against the plain rule, each part's frames in turn unless given already:
    // remainders that agree and differ, nested, touching and repeated parts.
    const struct {
        // In the first list the parts share a remainder: 0, 5, 10, 15, 20, then only 25 and 30 are
        // new. In the second they differ: 1, 3 up to 19, then all of 0, 2 up to 20, though the
        // ranges overlap.
        const char* text;
        int every;
    } lists[] = {{"0-20,5-30", 5}, {"1-20,0-20", 2}, {"10-40,0-100,20-30", 3}, {"3-9,0-12,3-9,13", 1},
                 {"0-149,0-149", 7}, {"50,40-60,45-55,0-149", 4}};
    for (const auto& c : lists) {
        std::vector<int> expected;
        std::set<int> seen;
        std::size_t begin = 0;
        for (std::string text = c.text; begin <= text.size();) {
            // The last part has no comma, so its end is clamped to the text's length; begin then
            // becomes size + 1 and the loop stops.
            const std::size_t comma = std::min(text.find(',', begin), text.size());
            const std::string part = text.substr(begin, comma - begin);
            const std::size_t dash = part.find('-');
            // stoi stops at the first character that is not a digit, so "5-30" gives 5 for the
            // start without cutting the text.
            const int a = std::stoi(part), b = dash == std::string::npos ? a : std::stoi(part.substr(dash + 1));
            for (int f = a; f <= b; f += c.every) {
                // A frame already given is skipped, but the step still counts from the part's own
                // first frame, so skipping does not shift the frames that follow.
                if (seen.insert(f).second) expected.push_back(f);
            }
            begin = comma + 1;
        }
        const FrameList list = parseFrames(c.text, c.every, t);
        EXPECT_EQ(list.all(), expected) << c.text << " every " << c.every;
        // An ASSERT, because the loop below indexes the list up to the expected size and must not
        // run past a shorter one.
        ASSERT_EQ(list.size(), expected.size()) << c.text;
        for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(list[i], expected[i]) << c.text << " [" << i << "]";
    }
    // The longest composition's every frame, indexed without being listed.
    const FrameList longest = parseFrames("0-999999", 1, Timeline{FrameRate{30, 1}, kMaxDurationFrames, 0});
    EXPECT_EQ(longest.size(), 1000000u);
    EXPECT_EQ(longest[999999], 999999);
    // Index 0 is the single frame and index 1 is where the range begins, so the order of the parts
    // holds for indexed access too.
    EXPECT_EQ(parseFrames("999999,0-999999", 1, Timeline{FrameRate{30, 1}, kMaxDurationFrames, 0})[1], 0);
    struct Name {
        const char* pattern;
        bool number;         // holds a frame number
        const char* frame7;  // the name of frame 7; nullptr: refused (none, or more than one)
    } names[] = {
        {"out/f_[####].png", true, "out/f_0007.png"},
        {"f_[#].png", true, "f_7.png"},
        {"f_%04d.png", true, "f_0007.png"},
        {"f_%d.png", true, "f_7.png"},
        {"100%_[##].png", true, "100%_07.png"},
        // "%%" is a literal '%' and never begins a number, so "%%04d" is the text "%04d".
        {"100%%_%03d.png", true, "100%_007.png"},
        {"%%%d.png", true, "%7.png"},
        {"a%%b_[#].png", true, "a%b_7.png"},
        {"%%04d_[#].png", true, "%04d_7.png"},
        {"f.png", false, nullptr},
        {"100%.png", false, nullptr},
        {"%%d.png", false, nullptr},
        {"[##]_[##].png", true, nullptr},
        {"%d_%%_%d.png", true, nullptr},
    };
    for (const Name& n : names) {
        // True means at least one number, not a usable pattern: "[##]_[##].png" has two, so it
        // answers true here and is still refused by expandFramePattern.
        EXPECT_EQ(hasFramePattern(n.pattern), n.number) << n.pattern;
        if (n.frame7) {
            EXPECT_EQ(expandFramePattern(n.pattern, 7), n.frame7) << n.pattern;
            EXPECT_EQ(frameOfName(n.pattern, n.frame7), 7) << n.pattern;  // and back
        } else {
            EXPECT_THROW(expandFramePattern(n.pattern, 7), Error) << n.pattern;
        }
    }
    // The padding is a minimum width: 123 in a single '#' is written in full, and reading the name
    // back accepts the extra digits.
    EXPECT_EQ(expandFramePattern("f_[#].png", 123), "f_123.png");
    EXPECT_EQ(frameOfName("f_[#].png", "f_123.png"), 123);
    // Names of no frame: another padding, other text around the number, no number at all.
    for (const char* other : {"f_7.png", "f_00007.png", "g_0007.png", "f_0007.png.claim", "f_.png", "f_-007.png"}) {
        // "f_-007.png" has four characters where the number goes, but a sign is not a digit. The
        // ".claim" name shows that the whole name must match, not just its beginning.
        EXPECT_EQ(frameOfName("f_[####].png", other), std::nullopt) << other;
    }
}

}  // namespace
}  // namespace hostsim
