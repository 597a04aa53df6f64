// The plugin as hosts first see it: its info, its parameter table against the module's controls,
// the defaults, and what out-of-range values become.
#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <limits>
#include <set>

#include "host/host.h"
#include "plugin_handle.h"

namespace frei0r::test {

namespace {

f0r_plugin_info_t pluginInfo() {
    // Zeroed first, so a field the plugin does not fill reads as null or 0 rather than garbage.
    f0r_plugin_info_t info{};
    pluginApi().pluginInfo(&info);
    return info;
}

// An index the plugin does not accept leaves the zeroed struct as it is, with a null name, so
// callers stay below num_params.
f0r_param_info_t paramInfo(int index) {
    f0r_param_info_t p{};
    pluginApi().paramInfo(&p, index);
    return p;
}

// GStreamer's property name for a parameter: lower case, anything but letters and digits '-'.
std::string gstreamerName(const std::string& name) {
    std::string out;
    // "Style/Line Width" becomes "style-line-width". The cast matters because isalnum is undefined
    // for negative char values.
    for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
    return out;
}

TEST(Frei0rPlugin, DescribesItselfAsAnRgbaFilter) {
    const f0r_plugin_info_t info = pluginInfo();
    EXPECT_STREQ(info.name, "spanlet");
    EXPECT_EQ(info.plugin_type, F0R_PLUGIN_TYPE_FILTER);
    EXPECT_EQ(info.color_model, F0R_COLOR_MODEL_RGBA8888);
    EXPECT_EQ(info.frei0r_version, 1);
    ASSERT_NE(info.author, nullptr);
    ASSERT_NE(info.explanation, nullptr);
    EXPECT_GT(std::string(info.author).size(), 0u);
    EXPECT_GT(std::string(info.explanation).size(), 0u);
    // melt calls f0r_init again for each filter it makes; the set-up is done once and stays.
    EXPECT_EQ(pluginApi().init(), 1);
    // A second init must not append the parameters again.
    EXPECT_EQ(pluginInfo().num_params, info.num_params);
}

// The module is loaded through the simulated host and its controls are listed independently of the
// plugin. The plugin's table has to match that list in order as well as in content, since frei0r
// addresses parameters by index.
TEST(Frei0rPlugin, HasTheProjectThenOneParameterPerControlThatHoldsAValue) {
    hostsim::Host host(SPANLET_MODULE_PATH);
    host.start();
    // The project takes index 0, which other tests here pass as a literal, and every control moves
    // up by one.
    std::vector<std::pair<std::string, int>> expected = {{"project", F0R_PARAM_STRING}};
    for (const hostsim::Control& c : host.controls()) {
        switch (c.type) {
            case hostsim::ControlType::Point: expected.push_back({c.path, F0R_PARAM_POSITION}); break;
            case hostsim::ControlType::Checkbox: expected.push_back({c.path, F0R_PARAM_BOOL}); break;
            case hostsim::ControlType::Color: expected.push_back({c.path, F0R_PARAM_COLOR}); break;
            case hostsim::ControlType::Float:
            case hostsim::ControlType::Popup: expected.push_back({c.path, F0R_PARAM_DOUBLE}); break;
            default: break;  // groups and buttons hold nothing
        }
    }
    // The loop below asks for one parameter per expected entry, so a wrong count ends the test
    // here.
    ASSERT_EQ(pluginInfo().num_params, int(expected.size()));
    for (int i = 0; i < int(expected.size()); ++i) {
        const f0r_param_info_t p = paramInfo(i);
        EXPECT_EQ(p.name, expected[std::size_t(i)].first) << "parameter " << i;
        EXPECT_EQ(p.type, expected[std::size_t(i)].second) << p.name;
        ASSERT_NE(p.explanation, nullptr) << p.name;
        EXPECT_GT(std::string(p.explanation).size(), 0u) << p.name;
    }
}

TEST(Frei0rPlugin, NamesStayApartAsGStreamerSpellsThem) {
    std::set<std::string> seen;
    for (int i = 0; i < pluginInfo().num_params; ++i) {
        const f0r_param_info_t p = paramInfo(i);
        // A position becomes two properties, a colour three.
        std::vector<std::string> names = {gstreamerName(p.name)};
        // The braced list is built from the old names[0] before the assignment replaces it. Start
        // becomes start-x and start-y.
        if (p.type == F0R_PARAM_POSITION) names = {names[0] + "-x", names[0] + "-y"};
        if (p.type == F0R_PARAM_COLOR) names = {names[0] + "-r", names[0] + "-g", names[0] + "-b"};
        // insert reports false when the name is already held, so two parameters that differ only
        // in case or punctuation are caught.
        for (const std::string& n : names) EXPECT_TRUE(seen.insert(n).second) << n << " (" << p.name << ") is taken";
    }
}

TEST(Frei0rPlugin, ExplainsHowZeroToOneMapsOntoEachControl) {
    // Each text is a fragment to find within the explanation. Popup entries are spread evenly from
    // 0 to 1: three of them step by 0.5, five by 0.25.
    const struct {
        const char* name;
        const char* says;
    } cases[] = {
        {"Style/Line Width", "0 to 1 stands for 0 to 5000; default 10"},
        {"Style/Curvature", "0 to 1 stands for -1000 % to 1000 %; default 75 %"},
        {"Style/Mode", "0 Line, 0.5 Arc, 1 Pipe"},
        {"Trim Paths/Multi-Line Params/Easing", "0 Expo, 0.25 Quint, 0.5 Quart, 0.75 Sine, 1 None"},
        {"Style/Symmetrical", "on from 0.5; default off"},
        {"Style/Color", "default #808080"},
        {"Start", "default 0.25, 0.25"},
    };
    for (const auto& c : cases) {
        const std::string explanation = paramInfo(paramIndex(c.name)).explanation;
        EXPECT_NE(explanation.find(c.says), std::string::npos) << c.name << ": " << explanation;
    }
}

TEST(Frei0rPlugin, ReportsEveryDefaultInFrei0rTerms) {
    PluginInstance instance(640, 480);
    // Hand-worked from the registered defaults and ranges (show prints them).
    const struct {
        const char* name;
        double value;
    } doubles[] = {
        {"Style/Line Width", 10.0 / 5000},  {"Style/Curvature", 1075.0 / 2000},
        {"Style/Mode", 0},                  {"Cap Style", 0.5},
        {"Trim Paths/Multi-Line Params/Easing", 1}, {"Trim Paths/Multi-Line Params/Easing Type", 1},
        {"Style/Uniform Curvature", 1},     {"Composite Over Original", 0},
        {"Trim Paths/End", 1},              {"Dashes/Offset", 0.5},
        {"Style/Handles/Opacity", 0.5},     {"Left", 0.5},
    };
    for (const auto& d : doubles) EXPECT_NEAR(instance.getDouble(d.name), d.value, 1e-12) << d.name;
    const f0r_param_color_t color = instance.getColor("Style/Color");
    // The default #808080 has 128 in every channel.
    EXPECT_FLOAT_EQ(color.r, 128 / 255.0f);
    EXPECT_FLOAT_EQ(color.g, 128 / 255.0f);
    EXPECT_FLOAT_EQ(color.b, 128 / 255.0f);
    const f0r_param_position_t end = instance.getPosition("End");
    // Positions are fractions, so the 640x480 size of the instance does not enter.
    EXPECT_DOUBLE_EQ(end.x, 0.75);
    EXPECT_DOUBLE_EQ(end.y, 0.75);
    char* project = nullptr;
    // For a string parameter the call writes a pointer to the text into project. The test only
    // reads it and does not free it.
    pluginApi().getParam(instance.handle(), &project, 0);
    ASSERT_NE(project, nullptr);
    EXPECT_STREQ(project, "");
}

TEST(Frei0rPlugin, TakesOutOfRangeValuesAsTheNearestValidOne) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    // Finite values and infinities go to the nearer end of 0 to 1, while NaN has no nearest value
    // and keeps the previous one.
    const struct {
        double given;
        double taken;  // after 0.25 was set
    } cases[] = {{0.75, 0.75}, {-0.5, 0}, {7, 1}, {kInf, 1}, {-kInf, 0}, {1e308, 1}, {-0.0, 0}, {kNaN, 0.25}};
    // The three are a number, a checkbox and a popup. 0.75 has to come back as 0.75 from each, so
    // the value is kept as given and not snapped to on or to an entry.
    for (const char* name : {"Style/Line Width", "Style/Symmetrical", "Style/Mode"}) {
        for (const auto& c : cases) {
            PluginInstance instance(8, 8);
            // 0.25 is set first so that a refused value can be told from one clamped to 0 or 1.
            instance.setDouble(name, 0.25);
            instance.setDouble(name, c.given);
            // The comparison is exact, but -0.0 equals 0, so the sign of a zero is not tested.
            EXPECT_EQ(instance.getDouble(name), c.taken) << name << " given " << c.given;
        }
    }
    PluginInstance instance(8, 8);
    instance.setColor("Style/Color", 0.5f, 0.5f, 0.5f);
    // Channels are handled one by one: the NaN in red does not stop green from clamping to 1 or
    // blue to 0.
    instance.setColor("Style/Color", std::numeric_limits<float>::quiet_NaN(), 2.0f, -std::numeric_limits<float>::infinity());
    const f0r_param_color_t c = instance.getColor("Style/Color");
    EXPECT_EQ(c.r, 0.5f) << "a NaN channel stays as it was";
    EXPECT_EQ(c.g, 1.0f);
    EXPECT_EQ(c.b, 0.0f);
    instance.setPosition("Start", 0.5, 0.5);
    // The same holds for coordinates: x keeps 0.5 while y is clamped to 0.
    instance.setPosition("Start", kNaN, -3);
    const f0r_param_position_t p = instance.getPosition("Start");
    EXPECT_EQ(p.x, 0.5);
    EXPECT_EQ(p.y, 0.0);
}

TEST(Frei0rPlugin, IgnoresCallsNoHostShouldMake) {
    PluginInstance instance(8, 8);
    double value = 0.5;
    // Out-of-range indices, null values and a null project text change nothing and do not crash.
    pluginApi().setParam(instance.handle(), &value, -1);
    pluginApi().setParam(instance.handle(), &value, 10000);
    pluginApi().setParam(instance.handle(), nullptr, paramIndex("Style/Line Width"));
    // Here the value pointer is valid and the text pointer it leads to is null, unlike the call
    // above, where the value itself is null.
    const char* none = nullptr;
    pluginApi().setParam(instance.handle(), &none, 0);
    pluginApi().getParam(instance.handle(), &value, 10000);
    // A read at an index that does not exist must leave the caller's variable alone.
    EXPECT_EQ(value, 0.5);
    // The line width still has its default, so the null value above was not taken as a number.
    EXPECT_NEAR(instance.getDouble("Style/Line Width"), 10.0 / 5000, 1e-15);
    // The fields start with recognisable contents, so a write for the negative index would show in
    // the name.
    f0r_param_info_t info{"untouched", 99, nullptr};
    pluginApi().paramInfo(&info, -3);
    EXPECT_STREQ(info.name, "untouched");
    // With neither input nor output there is nothing to compare; the test passes if the call
    // returns.
    pluginApi().update(instance.handle(), 0, nullptr, nullptr);
}

}  // namespace

}  // namespace frei0r::test
