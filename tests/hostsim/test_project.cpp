// The project file: values by disk id whatever the order, unknown ids kept, bad files refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "host.h"
#include "project.h"
#include "support.h"

namespace hostsim {
namespace {

using nlohmann::json;

class ProjectFile : public ::testing::Test {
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

    // A value of its own for every control, none of them the default, all within range.
    static ControlValue distinct(const Control& c) {
        ControlValue v = defaultValue(c, 1920, 1080);
        switch (c.type) {
            case ControlType::Float:
                v.number = v.number + 1 <= c.def.u.fs_d.valid_max ? v.number + 1 : v.number - 1;
                v.number += c.id / 64.0;
                break;
            case ControlType::Popup: v.integer = v.integer == 1 ? c.def.u.pd.num_choices : 1; break;
            case ControlType::Checkbox: v.integer = !v.integer; break;
            case ControlType::Color: v.color = PF_Pixel{255, A_u_char(c.id), A_u_char(255 - c.id), 7}; break;
            case ControlType::Point: v.point = A_FloatPoint{c.id * 3.5, c.id * 2.25}; break;
            default: break;
        }
        return v;
    }

    static std::string failure(const json& j) {
        try {
            projectFromJson(j, controls(), nullptr, "project 'x'");
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    static Host* host_;
    test::ScratchDir dir_;
};

Host* ProjectFile::host_ = nullptr;

TEST_F(ProjectFile, ValuesFindTheirControlsByIdInAnyOrder) {
    Project p = newProject(controls());
    std::map<A_long, ControlValue> set;
    for (const Control& c : controls()) {
        if (holdsValue(c.type)) effectInstance(p).values[c.id] = set[c.id] = distinct(c);
    }
    json j = projectToJson(p, controls());
    json& list = j["composition"]["layers"][0]["effects"][0]["controls"];
    std::reverse(list.begin(), list.end());
    std::rotate(list.begin(), list.begin() + 7, list.end());
    ASSERT_NE(list[0]["id"], 1);
    test::writeFile(dir_.file("p.json"), j.dump());

    LoadNotes notes;
    Project back = loadProject(dir_.file("p.json"), controls(), &notes);
    EXPECT_TRUE(notes.unknownIds.empty());
    EXPECT_TRUE(notes.missingIds.empty());
    ASSERT_EQ(effectInstance(back).values.size(), set.size());
    for (const auto& [id, value] : set) {
        EXPECT_TRUE(effectInstance(back).values.at(id) == value) << "control id " << id;
    }
}

TEST_F(ProjectFile, LayerAndEffectNamesSurviveSaving) {
    Project p = newProject(controls(), ProjectSettings{640, 360, "Curve", "Clip 3", "Spanlet 2"});
    saveProject(dir_.file("p.json"), p, controls());
    Project back = loadProject(dir_.file("p.json"), controls());
    EXPECT_EQ(effectLayer(back).name, "Curve");
    EXPECT_EQ(effectLayer(back).sourceName, "Clip 3");
    EXPECT_EQ(effectLayer(back).width, 640);
    EXPECT_EQ(effectLayer(back).height, 360);
    EXPECT_EQ(effectInstance(back).name, "Spanlet 2");
}

// Start and End default to 25 % and 75 % of the layer.
TEST_F(ProjectFile, PointDefaultsAreLayerPixels) {
    Project p = newProject(controls(), ProjectSettings{1000, 500, "", "Solid 1", "Spanlet"});
    EXPECT_EQ(effectInstance(p).values.at(1).point.x, 250);
    EXPECT_EQ(effectInstance(p).values.at(1).point.y, 125);
    EXPECT_EQ(effectInstance(p).values.at(2).point.x, 750);
    EXPECT_EQ(effectInstance(p).values.at(2).point.y, 375);
}

TEST_F(ProjectFile, UnknownIdsAreReportedAndWrittenBack) {
    json j = projectToJson(newProject(controls()), controls());
    json stranger = {{"id", 999}, {"value", 5}, {"note", "from a later version"}};
    j["composition"]["layers"][0]["effects"][0]["controls"].push_back(stranger);
    test::writeFile(dir_.file("p.json"), j.dump());
    LoadNotes notes;
    Project p = loadProject(dir_.file("p.json"), controls(), &notes);
    EXPECT_EQ(notes.unknownIds, std::vector<A_long>{999});
    saveProject(dir_.file("p.json"), p, controls());
    json again = json::parse(test::readFile(dir_.file("p.json")));
    const json& list = again["composition"]["layers"][0]["effects"][0]["controls"];
    EXPECT_NE(std::find(list.begin(), list.end(), stranger), list.end());
}

// Line Width (id 4) left out of the file takes its default, 10.
TEST_F(ProjectFile, MissingIdsTakeDefaults) {
    json j = projectToJson(newProject(controls()), controls());
    json& list = j["composition"]["layers"][0]["effects"][0]["controls"];
    list.erase(std::find_if(list.begin(), list.end(), [](const json& e) { return e["id"] == 4; }));
    for (json& e : list) {
        if (e["id"] == 5) e["value"] = -20.0;  // Curvature, to tell defaults from values
    }
    LoadNotes notes;
    Project p = projectFromJson(j, controls(), &notes, "project 'x'");
    EXPECT_EQ(notes.missingIds, std::vector<A_long>{4});
    EXPECT_EQ(effectInstance(p).values.at(4).number, 10);
    EXPECT_EQ(effectInstance(p).values.at(5).number, -20);
}

TEST_F(ProjectFile, BadFilesAreRefusedWithTheReason) {
    const json good = projectToJson(newProject(controls()), controls());
    auto with = [&](const std::function<void(json&)>& change) {
        json j = good;
        change(j);
        return j;
    };
    auto entry = [](json& j, A_long id) -> json& {
        for (json& e : j["composition"]["layers"][0]["effects"][0]["controls"]) {
            if (e["id"] == id) return e;
        }
        throw std::logic_error("no such id in the fixture");
    };
    struct Case {
        const char* name;
        json file;
        const char* expected;
    } cases[] = {
        {"newer format", with([](json& j) { j["format"] = 3; }), "format 3 is newer than this host reads (2)"},
        {"no format", with([](json& j) { j.erase("format"); }), "\"format\" is missing"},
        {"format not a number", with([](json& j) { j["format"] = "1"; }), "\"format\" is \"1\""},
        {"not an object", json::array(), "not a project"},
        {"no layers", with([](json& j) { j["composition"]["layers"] = json::array(); }), "must hold the effect's layer"},
        {"bad layer size", with([](json& j) { j["composition"]["layers"][0]["width"] = 0; }), "\"width\" is 0"},
        {"float given text", with([&](json& j) { entry(j, 4)["value"] = "wide"; }),
         "control id 4 (Style/Line Width): value \"wide\" does not fit"},
        {"float out of range", with([&](json& j) { entry(j, 4)["value"] = 6000; }), "valid range 0 to 5000"},
        {"popup out of range", with([&](json& j) { entry(j, 53)["value"] = 4; }), "a choice number 1 to 3"},
        {"colour channel too big", with([&](json& j) { entry(j, 6)["value"] = json::array({255, 256, 0, 0}); }),
         "[a, r, g, b] with 0..255 each"},
        {"id twice", with([&](json& j) {
             j["composition"]["layers"][0]["effects"][0]["controls"].push_back(entry(j, 4));
         }),
         "control id 4 appears twice"},
        {"entry without id", with([](json& j) {
             j["composition"]["layers"][0]["effects"][0]["controls"].push_back({{"value", 1}});
         }),
         "has no integer \"id\""},
    };
    for (const Case& c : cases) {
        std::string why = failure(c.file);
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
    }
}

TEST_F(ProjectFile, FileThatIsNoJsonIsRefused) {
    test::writeFile(dir_.file("p.json"), "{\"format\": 1,");
    EXPECT_THROW(loadProject(dir_.file("p.json"), controls()), Error);
    EXPECT_THROW(loadProject(dir_.file("absent.json"), controls()), Error);
}

}  // namespace
}  // namespace hostsim
