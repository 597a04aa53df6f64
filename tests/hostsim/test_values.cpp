// Control names and values as the user gives them, against the real module's controls.
#include <gtest/gtest.h>

#include "host/host.h"
#include "started_host.h"
#include "project/css_colors.h"
#include "project/values.h"
#include "support/digit_pair.h"

namespace hostsim {
namespace {

// Sizes and ratios: digits on both sides of one separator and nothing else; the length cap keeps
// the numbers in range for stoll.
TEST(DigitPair, TakesDigitsAroundOneSeparatorOnly) {
    long long a = 0, b = 0;
    ASSERT_TRUE(parseDigitPair("1920x1080", 'x', 11, &a, &b));
    EXPECT_EQ(a, 1920);
    EXPECT_EQ(b, 1080);
    ASSERT_TRUE(parseDigitPair("007/10", '/', 9, &a, &b));
    EXPECT_EQ(a, 7);
    for (const char* bad : {"", "x", "1x", "x1", "1x2x3", "+1x2", "1x-2", " 1x2", "1x2 ", "1/2", "12345678901x1"}) {
        EXPECT_FALSE(parseDigitPair(bad, 'x', 11, &a, &b)) << '"' << bad << '"';
    }
}

// The tests here put names and value text, as a user would type them, through resolveControl,
// parseValue and splitAssignment, and check either the result or the wording of the Error. The
// fixture reads its control table from the started host, so the expected paths, ranges and popup
// choices are those of the loaded module and must change with it. In the value tests control()
// first turns a path into its Control, which parseValue then needs. Tests of refusals go through
// failure(), which turns a thrown Error into text to search.
class Values : public spanlet::test::StartedHostTest {
protected:
    static const std::vector<Control>& controls() { return host_->controls(); }
    static const Control& control(const std::string& path) { return resolveControl(controls(), path); }
    // Only Error is caught. An exception of another type leaves the lambda and fails the test by
    // itself.
    static std::string failure(const std::function<void()>& f) {
        try {
            f();
        } catch (const Error& e) {
            return e.what();
        }
        // Empty means nothing was thrown. The callers search for non-empty text, so a missing
        // refusal fails their checks too.
        return "";
    }
};

TEST_F(Values, NamesResolveByPathOrUniqueEnd) {
    struct Case {
        const char* name;
        const char* path;
    } cases[] = {
        {"Style/Stroke/Width", "Style/Stroke/Width"},  // full path
        {"Stroke/Width", "Style/Stroke/Width"},        // trailing part
        {"Width", "Style/Stroke/Width"},               // "Line Width" is no trailing part of a path
        {"Start", "Start"},                            // exactly a path, though Trim Paths/Start ends so too
        {"Opacity", "Opacity"},
        {"Swap Colors", "Gradient Fill/Swap Colors"},  // an empty name goes by its label
        {"Composite Over Original", "Composite Over Original"},
        {"Stroke/(end)", "Style/Stroke/(end)"},
    };
    // A name that resolves to the wrong path fails its row alone, but one that does not resolve
    // throws out of the loop and ends the test.
    for (const Case& c : cases) EXPECT_EQ(control(c.name).path, c.path) << c.name;
}

TEST_F(Values, AmbiguousAndUnknownNamesListCandidates) {
    struct Case {
        const char* name;
        const char* head;
        std::vector<const char*> listed;
        std::vector<const char*> notListed = {};
    } cases[] = {
        {"Enable", "ambiguous", {"Style/Stroke/Enable", "Style/Handles/Enable", "Trim Paths/Enable"}},
        {"Color", "ambiguous", {"Style/Color", "Style/Stroke/Color", "Style/Handles/Color"}},
        {"style/mod", "unknown control \"style/mod\"; did you mean", {"Style/Mode"}},
        // Without regard to case only where that leaves one control.
        {"enable", "ambiguous", {"Style/Stroke/Enable", "Style/Handles/Enable", "Trim Paths/Enable"}},
        // A typo: the paths or trailing parts within a few edits.
        {"Widht", "unknown control \"Widht\"; did you mean", {"Style/Stroke/Width"}},
        {"Lin Width", "unknown control \"Lin Width\"; did you mean", {"Style/Line Width"}},
        {"smothness", "did you mean", {"Gradient Fill/Smoothness"}},
        // Only the nearest: a long name allows more edits, but a name one edit away is the one meant.
        {"Gradient Fill/Start Colr", "did you mean", {"Gradient Fill/Start Color"},
         {"Gradient Fill/Smoothness", "Gradient Fill/End Color", "Gradient Fill/Swap Colors"}},
        {"Dashes/Ofset", "did you mean", {"Dashes/Offset"}, {"Dashes/Dash"}},
        {"Opacty", "did you mean", {"Opacity", "Style/Stroke/Opacity", "Style/Handles/Opacity"}},
        // Nothing near: every control that holds a value.
        {"Xyzzy", "unknown control \"Xyzzy\"; the controls are", {"Start", "Style/Stroke/Width", "Bottom"}},
    };
    for (const Case& c : cases) {
        std::string why = failure([&] { resolveControl(controls(), c.name); });
        EXPECT_NE(why.find(c.head), std::string::npos) << c.name << ": " << why;
        for (const char* path : c.listed) EXPECT_NE(why.find(std::string("\n  ") + path), std::string::npos) << why;
        for (const char* path : c.notListed) EXPECT_EQ(why.find(std::string("\n  ") + path), std::string::npos) << why;
    }
}

TEST_F(Values, UserTextParses) {
    struct Case {
        const char* path;
        const char* text;
        ControlValue expected;
    } cases[] = {
        {"Style/Line Width", "12.5", {12.5}},
        {"Style/Line Width", "+5000", {5000}},
        {"Style/Curvature", "50%", {50}},
        {"Style/Curvature", "-1000", {-1000}},
        {"Style/Mode", "Arc", {0, 2}},
        {"Style/Mode", "pipe", {0, 3}},
        {"Style/Mode", "1", {0, 1}},
        {"Cap Style", "Projecting", {0, 3}},
        {"Trim Paths/Multi-Line Params/Easing Type", "In/Out", {0, 3}},
        {"Style/Symmetrical", "on", {0, 1}},
        {"Style/Symmetrical", "FALSE", {0, 0}},
        {"Style/Symmetrical", "1", {0, 1}},
        {"Style/Symmetrical", "Yes", {0, 1}},
        {"Style/Symmetrical", "NO", {0, 0}},
        {"Style/Symmetrical", "Off", {0, 0}},
        {"Style/Color", "#FF8000", {0, 0, {255, 255, 128, 0}}},
        {"Style/Color", "#ff8000", {0, 0, {255, 255, 128, 0}}},
        {"Style/Color", "#F80", {0, 0, {255, 255, 136, 0}}},  // each digit doubled, as CSS does
        {"Style/Color", "rgb(255,128,0)", {0, 0, {255, 255, 128, 0}}},
        {"Style/Color", "RGB( 0 , 10,255 )", {0, 0, {255, 0, 10, 255}}},
        // The CSS names in any case; first, last and ones whose X11 colours differ from CSS's.
        {"Style/Color", "aliceblue", {0, 0, {255, 0xF0, 0xF8, 0xFF}}},
        {"Style/Color", "YellowGreen", {0, 0, {255, 0x9A, 0xCD, 0x32}}},
        {"Style/Color", "gray", {0, 0, {255, 0x80, 0x80, 0x80}}},
        {"Style/Color", "green", {0, 0, {255, 0, 0x80, 0}}},
        {"Style/Color", "rebeccapurple", {0, 0, {255, 0x66, 0x33, 0x99}}},
        {"Start", "10.5,-20", {0, 0, {}, {10.5, -20}}},
        // Percent of the 1000 x 500 layer, as info shows the defaults; either coordinate alone.
        {"Start", "25%,50%", {0, 0, {}, {250, 250}}},
        {"End", "10,-10%", {0, 0, {}, {10, -50}}},
        {"Style/Additional Lines", "3", {3}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(parseValue(control(c.path), c.text, 1000, 500) == c.expected) << c.path << " = " << c.text;
    }
}

TEST_F(Values, BadTextNamesTheControlAndWhatIsTaken) {
    struct Case {
        const char* path;
        const char* text;
        const char* expected;
    } cases[] = {
        {"Style/Line Width", "5000.01", "valid range 0 to 5000"},
        {"Style/Line Width", "-1", "valid range 0 to 5000"},
        {"Style/Curvature", "1000.5%", "valid range -1000 to 1000"},
        {"Style/Line Width", "abc", "not a number"},
        {"Style/Line Width", "10%", "not a number"},  // not a percent slider
        {"Style/Line Width", "nan", "not a number"},
        {"Style/Line Width", "", "not a number"},
        {"Style/Mode", "4", "valid range 1 to 3"},
        {"Style/Mode", "Circle", "use one of Line, Arc, Pipe or a number 1 to 3"},
        {"Style/Symmetrical", "ja", "use on or off (also yes/no, true/false, 1/0)"},
        {"Style/Symmetrical", "2", "is not a checkbox state"},
        {"Start", "10", "use x,y in layer pixels"},
        {"Start", "10%%,5", "use x,y in layer pixels"},
        {"Start", "25%,25%", "in percent, and no layer size is known"},
        {"Style/Additional Lines", "2.5", "2.5 is not a whole number"},
        {"Start", "40000,0", "valid range -32767 to 32767"},
        {"Style/Color", "#FFFF", "use #RRGGBB, #RGB, rgb(255,128,0) or a CSS colour name"},
        {"Style/Color", "FF8000", "is not a colour; use #RRGGBB"},
        {"Style/Color", "#GG0000", "is not a colour; use #RRGGBB"},
        {"Style/Color", "#FF800080", "has an alpha, and the module's colour controls have none"},
        {"Style/Color", "rgb(256,0,0)", "is not a colour"},
        {"Style/Color", "rgb(1,2)", "is not a colour"},
        {"Style/Color", "rgb(1,2,3,4)", "is not a colour"},
        {"Style/Color", "organe", "(did you mean orange?)"},
        {"Style/Color", "transparent", "is not a colour"},
        {"Style", "1", "holds no value"},
        {"Create Nulls", "1", "holds no value"},
    };
    for (const Case& c : cases) {
        std::string why = failure([&] { parseValue(control(c.path), c.text); });
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.path << " = \"" << c.text << "\": " << why;
        EXPECT_EQ(why.rfind(c.path, 0), 0u) << why;
    }
}

// The lookup is a binary search: a name out of order in the table would be unfindable.
TEST(CssColors, EveryNameOfTheTableIsFound) {
    const std::vector<std::string> names = cssColorNames();
    EXPECT_EQ(names.size(), 148u);  // the named colours of CSS Color Module Level 4
    for (const std::string& name : names) EXPECT_TRUE(cssNamedColor(name).has_value()) << name;
    EXPECT_FALSE(cssNamedColor("Orange").has_value());  // the table's names are lower case
}

// Text after the first equals sign is kept whole, further signs included. An empty value is
// allowed at this stage, but an empty name is not.
TEST(Assignment, SplitsAtTheFirstEquals) {
    EXPECT_EQ(splitAssignment("A=b=c"), (std::pair<std::string, std::string>{"A", "b=c"}));
    EXPECT_EQ(splitAssignment("A="), (std::pair<std::string, std::string>{"A", ""}));
    EXPECT_THROW(splitAssignment("A"), Error);
    EXPECT_THROW(splitAssignment("=1"), Error);
}

}  // namespace
}  // namespace hostsim
