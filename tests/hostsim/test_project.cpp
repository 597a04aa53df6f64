// The project file: values by disk id whatever the order, unknown ids kept, bad files refused.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <filesystem>

#include "host/host.h"
#include "started_host.h"
#include "project/project.h"
#include "support.h"
#include "support/json_text.h"

namespace hostsim {
namespace {

using nlohmann::json;

// Fixture for the tests that need real controls: host_ comes from the base class, and the control
// list it gives is used for both writing and reading projects.
class ProjectFile : public spanlet::test::StartedHostTest {
protected:
    static const std::vector<Control>& controls() { return host_->controls(); }

    // A value of its own for every control, none of them the default, all within range.
    static ControlValue distinct(const Control& c) {
        // Only a starting point: the switch below moves it off the default. The 1920 by 1080 layer
        // size matters to points, whose defaults depend on it.
        ControlValue v = defaultValue(c, 1920, 1080);
        switch (c.type) {
            case ControlType::Float:
                // Steps up by one unless that would pass valid_max, then down. Line Width (id 4,
                // default 10, maximum 5000) becomes 11.
                v.number = v.number + 1 <= c.def.u.fs_d.valid_max ? v.number + 1 : v.number - 1;
                // The id makes controls with equal defaults differ, so a mix-up shows: id 4 adds
                // 0.0625. Sixty-fourths are exact in binary, which suits the exact comparison
                // after loading.
                v.number += c.id / 64.0;
                break;
            // Picks the last choice when the default is the first, otherwise the first. With three
            // choices, 1 becomes 3 and 2 becomes 1.
            case ControlType::Popup: v.integer = v.integer == 1 ? c.def.u.pd.num_choices : 1; break;
            case ControlType::Checkbox: v.integer = !v.integer; break;
            // Alpha comes first. Id 6 gives red 6 and green 249; the casts keep each channel
            // within 0 to 255.
            case ControlType::Color: v.color = PF_Pixel{255, A_u_char(c.id), A_u_char(255 - c.id), 7}; break;
            case ControlType::Point: v.point = A_FloatPoint{c.id * 3.5, c.id * 2.25}; break;
            default: break;
        }
        return v;
    }

    // Returns the message of the refusal, or an empty string when the project is accepted. An
    // exception of another type is not caught and fails the calling test.
    static std::string failure(const json& j) {
        try {
            projectFromJson(j, controls(), nullptr, "project 'x'");
        } catch (const Error& e) {
            return e.what();
        }
        return "";
    }

    // GoogleTest builds a new fixture object for each test, so no test sees a p.json left by
    // another.
    test::ScratchDir dir_;
};

TEST_F(ProjectFile, ValuesFindTheirControlsByIdInAnyOrder) {
    Project p = newProject(controls());
    std::map<A_long, ControlValue> set;
    for (const Control& c : controls()) {
        // The assignment runs from right to left, so the project and the expected map get the same
        // value. Controls that hold no value are left out of both.
        if (holdsValue(c.type)) effectInstance(p).values[c.id] = set[c.id] = distinct(c);
    }
    json j = projectToJson(p, controls());
    // A reference into j, so the reordering below changes the document that is written.
    json& list = j["composition"]["layers"][0]["effects"][0]["controls"];
    std::reverse(list.begin(), list.end());
    // After the reversal, moving the first seven entries to the end leaves an order neither
    // ascending nor descending: ids 1 to 10 would read 3, 2, 1, 10, 9 down to 4. The list needs at
    // least seven entries for begin() + 7 to be valid.
    std::rotate(list.begin(), list.begin() + 7, list.end());
    // Stops the test if the shuffle left id 1 in front, since reading by position might then go
    // unnoticed.
    ASSERT_NE(list[0]["id"], 1);
    test::writeFile(dir_.file("p.json"), j.dump());

    LoadNotes notes;
    Project back = loadProject(dir_.file("p.json"), controls(), &notes);
    EXPECT_TRUE(notes.unknownIds.empty());
    EXPECT_TRUE(notes.missingIds.empty());
    // The loop below looks up only the ids in set, so a surplus value in the loaded project would
    // show only in this count.
    ASSERT_EQ(effectInstance(back).values.size(), set.size());
    for (const auto& [id, value] : set) {
        EXPECT_TRUE(effectInstance(back).values.at(id) == value) << "control id " << id;
    }
}

TEST_F(ProjectFile, LayerAndEffectNamesSurviveSaving) {
    // The three names all differ, so one stored in another's place would fail a check below.
    Project p = newProject(controls(), ProjectSettings{640, 360, "Curve", "Clip 3", "Spanlet 2", {}});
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
    // Width and height differ so that swapped axes show: a quarter of 1000 by 500 is (250, 125),
    // three quarters is (750, 375).
    Project p = newProject(controls(), ProjectSettings{1000, 500, "", "Solid 1", "Spanlet", {}});
    EXPECT_EQ(effectInstance(p).values.at(1).point.x, 250);
    EXPECT_EQ(effectInstance(p).values.at(1).point.y, 125);
    EXPECT_EQ(effectInstance(p).values.at(2).point.x, 750);
    EXPECT_EQ(effectInstance(p).values.at(2).point.y, 375);
}

TEST_F(ProjectFile, UnknownIdsAreReportedAndWrittenBack) {
    json j = projectToJson(newProject(controls()), controls());
    // The extra "note" key matters: the final check compares the whole entry, so keeping just the
    // id and value would fail.
    json stranger = {{"id", 999}, {"value", 5}, {"note", "from a later version"}};
    j["composition"]["layers"][0]["effects"][0]["controls"].push_back(stranger);
    test::writeFile(dir_.file("p.json"), j.dump());
    LoadNotes notes;
    Project p = loadProject(dir_.file("p.json"), controls(), &notes);
    EXPECT_EQ(notes.unknownIds, std::vector<A_long>{999});
    // Overwrites the file just loaded, so what is parsed next is the host's own output and not the
    // text the test wrote.
    saveProject(dir_.file("p.json"), p, controls());
    json again = json::parse(test::readFile(dir_.file("p.json")));
    const json& list = again["composition"]["layers"][0]["effects"][0]["controls"];
    EXPECT_NE(std::find(list.begin(), list.end(), stranger), list.end());
}

// Line Width (id 4) left out of the file takes its default, 10.
TEST_F(ProjectFile, MissingIdsTakeDefaults) {
    json j = projectToJson(newProject(controls()), controls());
    json& list = j["composition"]["layers"][0]["effects"][0]["controls"];
    // Relies on a new project writing an entry for id 4 even though it stands at its default;
    // erase needs an element to remove.
    list.erase(std::find_if(list.begin(), list.end(), [](const json& e) { return e["id"] == 4; }));
    for (json& e : list) {
        if (e["id"] == 5) e["value"] = -20.0;  // Curvature, to tell defaults from values
    }
    LoadNotes notes;
    Project p = projectFromJson(j, controls(), &notes, "project 'x'");
    // Compares the whole list, so reporting any control besides 4 as missing fails too.
    EXPECT_EQ(notes.missingIds, std::vector<A_long>{4});
    EXPECT_EQ(effectInstance(p).values.at(4).number, 10);
    EXPECT_EQ(effectInstance(p).values.at(5).number, -20);
}

TEST_F(ProjectFile, BadFilesAreRefusedWithTheReason) {
    const json good = projectToJson(newProject(controls()), controls());
    // Applies one change to a fresh copy of the good project, so cases cannot affect one another
    // and each has a single reason to be refused.
    auto with = [&](const std::function<void(json&)>& change) {
        json j = good;
        change(j);
        return j;
    };
    // The explicit json& return type is needed: without it the lambda would return a copy, and
    // assigning to its "value" would leave j unchanged.
    auto entry = [](json& j, A_long id) -> json& {
        for (json& e : j["composition"]["layers"][0]["effects"][0]["controls"]) {
            if (e["id"] == id) return e;
        }
        // Thrown while the case table is being built, outside failure(), so a wrong id in a case
        // breaks the test instead of passing for a refusal.
        throw std::logic_error("no such id in the fixture");
    };
    struct Case {
        const char* name;
        json file;
        const char* expected;
    } cases[] = {
        {"newer format", with([](json& j) { j["format"] = 4; }), "format 4 is newer than this host reads (3)"},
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
             // Appends a copy of the complete entry, so the repeated id is all that is wrong with
             // it.
             j["composition"]["layers"][0]["effects"][0]["controls"].push_back(entry(j, 4));
         }),
         "control id 4 appears twice"},
        {"entry without id", with([](json& j) {
             j["composition"]["layers"][0]["effects"][0]["controls"].push_back({{"value", 1}});
         }),
         "has no integer \"id\""},
        // Integers beyond their field are refused, never wrapped into it (4294967296 + n reads as n
        // when cut to 32 bits).
        {"format wrapping to 2", with([](json& j) { j["format"] = 4294967298u; }), "\"format\" is 4294967298"},
        {"width wrapping to 100", with([](json& j) { j["composition"]["layers"][0]["width"] = 4294967396u; }),
         "\"width\" is 4294967396"},
        {"duration wrapping", with([](json& j) { j["composition"]["duration_frames"] = 4294967596u; }),
         "\"duration_frames\" is 4294967596"},
        {"frame rate wrapping", with([](json& j) { j["composition"]["frame_rate"] = {4294967326u, 1}; }),
         "\"frame_rate\" is [4294967326,1]"},
        {"control id wrapping to 4", with([](json& j) {
             // 4294967300 is 4294967296 + 4. Cut to 32 bits it would name control 4, which is
             // already listed, so the expected message is about the id itself and not about a
             // repeat.
             j["composition"]["layers"][0]["effects"][0]["controls"].push_back({{"id", 4294967300u}, {"value", 1}});
         }),
         "has no integer \"id\""},
        {"colour channel wrapping to 12", with([&](json& j) { entry(j, 6)["value"] = {255, 4294967308u, 0, 0}; }),
         "[a, r, g, b] with 0..255 each"},
        {"popup wrapping to 2", with([&](json& j) { entry(j, 53)["value"] = 4294967298u; }), "a choice number 1 to 3"},
        {"popup wrapping from below", with([&](json& j) { entry(j, 53)["value"] = -4294967294ll; }),
         "a choice number 1 to 3"},
    };
    for (const Case& c : cases) {
        std::string why = failure(c.file);
        // An accepted file gives an empty string, in which the expected text cannot be found, so
        // acceptance fails here as well.
        EXPECT_NE(why.find(c.expected), std::string::npos) << c.name << ": " << why;
    }
}

// Nesting is refused while the file is parsed, before anything that deep is built, walked or
// quoted; messages quote only the start of what they refuse.
TEST_F(ProjectFile, HostileNestingAndSizesAreRefusedShortly) {
    const std::string good = projectToJson(newProject(controls()), controls()).dump();
    // Matches the output of dump() without indentation, which puts no space after the colon.
    const std::string controlsKey = "\"controls\":[";
    // Works on the text, so that the nested data never has to exist as a json value in the test.
    // The new entry goes first in the list, and its trailing comma relies on another entry
    // following.
    auto withEntry = [&](const std::string& entry) {
        std::string text = good;
        return text.insert(text.find(controlsKey) + controlsKey.size(), entry + ",");
    };
    // Openings and closings balance, so depth is the only thing wrong with it.
    const std::string deep = std::string(1000000, '[') + std::string(1000000, ']');
    // A run of 399999 zeros in brackets: JSON allows no leading zeros, so this is one very long
    // bad token.
    const std::string flat = "[" + std::string(200000 * 2 - 1, '0') + "]";
    std::string flatList = "[0";
    // Long but only one level deep, so the depth limit does not apply and the entry is refused for
    // its absent id.
    for (int i = 0; i < 200000; ++i) flatList += ",0";
    flatList += "]";
    struct Case {
        const char* name;
        std::string text;
        const char* expected;
    } cases[] = {
        {"a million nested arrays under an unknown control", withEntry("{\"id\":999,\"value\":" + deep + "}"),
         "deeper than 100 levels"},
        {"a malformed entry nested 100000 deep",
         withEntry("{\"value\":" + std::string(100000, '[') + std::string(100000, ']') + "}"), "deeper than 100 levels"},
        {"a malformed entry holding a long array", withEntry("{\"value\":" + flatList + "}"), "has no integer \"id\""},
        {"no JSON at all", flat, "not valid JSON"},
    };
    for (const Case& c : cases) {
        test::writeFile(dir_.file("p.json"), c.text);
        try {
            loadProject(dir_.file("p.json"), controls());
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
            // The refused texts run to 200000 characters and more, so a message that quoted one in
            // full would far exceed this bound.
            EXPECT_LT(std::string(e.what()).size(), 400u) << c.name;
        }
    }
}

// Every key this host does not know is kept, with a note, and written back as it came: compact,
// so deep or long data never grows from one save to the next.
TEST_F(ProjectFile, UnknownKeysAreKeptCompactWithANote) {
    json j = projectToJson(newProject(controls()), controls());
    json deep = json::array();
    // Ends as 81 nested arrays, counting the empty one in the middle: deep, yet still accepted on
    // loading.
    for (int i = 0; i < 80; ++i) deep = json::array({deep});  // the file's own levels add up to 100
    const json stranger = {{"id", 999}, {"value", deep}, {"samples", std::vector<int>(100000, 7)}};
    // Stays valid while keys are added to j below, because nlohmann::json keeps objects in a
    // std::map by default. Appending to "layers" could invalidate it.
    json& layer = j["composition"]["layers"][0];
    j["from_later"] = {{"a", {1, 2}}};
    j["composition"]["markers"] = 5;
    layer["tags"] = {"x", "y"};
    layer["effects"][0]["blend"] = true;
    for (json& e : layer["effects"][0]["controls"]) {
        if (e["id"] == 4) e["unit"] = "px";
    }
    layer["effects"][0]["controls"].push_back(stranger);
    // Puts one unknown key on the step ("when") and one on each of its two changes ("why", "tag").
    // The changes use the layer's real id, so they refer to a layer in the file.
    j["undo"] = {{{"name", "Tie Nulls"},
                  {"when", "later"},
                  {"changes", {{{"change", "expression"}, {"layer", layer["id"]}, {"control", 4}, {"before", nullptr},
                                {"why", {{"by", "x"}}}},
                               {{"change", "add_layer"}, {"layer", layer["id"]}, {"tag", 1}}}}}};
    const std::string original = j.dump();
    test::writeFile(dir_.file("p.json"), original);

    LoadNotes notes;
    Project p = loadProject(dir_.file("p.json"), controls(), &notes);
    EXPECT_EQ(notes.unknownIds, std::vector<A_long>{999});
    const std::vector<std::string> keys = {"top level \"from_later\"", "composition \"markers\"",
                                           "project '" + dir_.file("p.json") + "' layer 1 \"tags\"",
                                           "project '" + dir_.file("p.json") + "' layer 1 effect \"blend\"",
                                           "undo step 1 \"when\"", "undo step 1 change 1 \"why\"",
                                           "undo step 1 change 2 \"tag\""};
    for (const std::string& key : keys) {
        EXPECT_NE(std::find(notes.unknownKeys.begin(), notes.unknownKeys.end(), key), notes.unknownKeys.end()) << key;
    }
    // The seven keys above plus "unit" make eight. The "samples" key of entry 999 is not among
    // them: that entry is reported through unknownIds.
    EXPECT_EQ(notes.unknownKeys.size(), 8u);  // and the control's "unit"
    saveProject(dir_.file("p.json"), p, controls());
    const std::string once = test::readFile(dir_.file("p.json"));
    // Pretty-printing what was kept would make the long array alone several times larger.
    EXPECT_LT(once.size(), original.size() + 20000);
    json back = json::parse(once);
    const json& layerBack = back["composition"]["layers"][0];
    EXPECT_EQ(back["from_later"], j["from_later"]);
    EXPECT_EQ(back["composition"]["markers"], 5);
    EXPECT_EQ(layerBack["tags"], layer["tags"]);
    EXPECT_EQ(layerBack["effects"][0]["blend"], true);
    const json& list = layerBack["effects"][0]["controls"];
    EXPECT_NE(std::find(list.begin(), list.end(), stranger), list.end());
    // On a const json, operator[] needs the key to exist. The && keeps the lookup of "unit" to the
    // entry with id 4.
    EXPECT_TRUE(std::any_of(list.begin(), list.end(), [](const json& e) { return e["id"] == 4 && e["unit"] == "px"; }));
    EXPECT_EQ(back["undo"], j["undo"]);
    // The load is an argument, so it finishes before the save starts on the same file. A second
    // round must give identical bytes, which rules out growth and reordering.
    saveProject(dir_.file("p.json"), loadProject(dir_.file("p.json"), controls()), controls());
    EXPECT_EQ(test::readFile(dir_.file("p.json")), once);
}

// A save is read back as a load reads it before anything is written: a project this host would
// refuse to open never reaches the disk, and the file stays as it was.
TEST_F(ProjectFile, AProjectNoLoadAcceptsIsNotSaved) {
    saveProject(dir_.file("p.json"), newProject(controls()), controls());
    const std::string before = test::readFile(dir_.file("p.json"));
    struct Case {
        const char* name;
        std::function<void(Project&)> spoil;
        const char* expected;
    } cases[] = {
        {"position beyond 16.16", [](Project& p) { p.comp.layers[0].position = A_FloatPoint{1e300, 0}; },
         "\"position\" is"},
        {"infinite range", [](Project& p) {
             // JSON has no notation for infinity, so this range cannot survive being written and
             // read back.
             effectInstance(p).states[5].range = FloatRange{0, INFINITY, 0, 100};
         }, "\"range\""},
        {"value beyond the range the project holds", [](Project& p) {
             // The range is well formed in itself; the refusal comes from comparing a value with
             // the range stored in the project.
             effectInstance(p).states[5].range = FloatRange{0, 10, 0, 10};
         }, "outside the valid range 0 to 10"},
    };
    for (const Case& c : cases) {
        // A new project for each case, so one spoiled field does not carry over into the next.
        Project p = newProject(controls());
        c.spoil(p);
        try {
            saveProject(dir_.file("p.json"), p, controls());
            ADD_FAILURE() << c.name << ": saved";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("nothing was written"), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.name << ": " << e.what();
        }
        // Stands outside the try block, so the file is compared whether the save threw or not.
        EXPECT_EQ(test::readFile(dir_.file("p.json")), before) << c.name;
    }
    Project full = newProject(controls());
    // The largest signed 32-bit number leaves no higher id to give out, and nextLayerId answers 0
    // instead of overflowing.
    full.comp.layers[0].id = 2147483647;
    EXPECT_EQ(nextLayerId(full), 0);
}

TEST_F(ProjectFile, FileThatIsNoJsonIsRefused) {
    test::writeFile(dir_.file("p.json"), "{\"format\": 1,");
    EXPECT_THROW(loadProject(dir_.file("p.json"), controls()), Error);
    // This path was never written: a file that cannot be opened raises the same Error type as one
    // that cannot be parsed.
    EXPECT_THROW(loadProject(dir_.file("absent.json"), controls()), Error);
}

// Where the text stops being JSON, the token there and what JSON has there instead; never the
// parser's own message.
TEST(JsonSyntax, TheMessageNamesThePlaceTheTokenAndWhatWasExpected) {
    // Lines and columns count from 1 and point at the start of the offending token: in the second
    // case "tru" begins at column 20. For text that ends too early the column is one past the last
    // character, so 11 characters give column 12. In the last case the quoted "1e999" is an
    // ordinary string, and only the bare number at column 11 is refused.
    struct Case {
        const char* text;
        const char* said;
    } cases[] = {
        {"", "the text is empty; expected a value"},
        {"{\"format\": 3, \"x\": tru}", "at line 1, column 20, \"tru\" is no JSON value; expected a value"},
        {"{\"a\": 1,\n \"b\" 2}", "at line 2, column 6 (near \"2\"): expected ':' after the name"},
        {"{\"a\": [1, 2}", "at line 1, column 12 (near \"}\"): expected ',' or ']'"},
        {"{\"a\": 01}", "\"01\" is no JSON value"},
        {"{\"a\": \"\x01\"}", "\"\"?\"\" is no JSON value"},
        {"{,}", "(near \",\"): expected a name in double quotes or }"},
        {"[1, 2] x", "\"x\" is no JSON value; expected nothing more"},
        {"{\"a\": [1, 2", "it ends at line 1, column 12 with 2 [ or { still open; expected ',' or ']'"},
        {"[\"abc", "is no JSON value"},
        // Numbers beyond a double: the parser's overflow is said as any other token is.
        {"{\"format\": 3,\n \"x\": 1e400}", "at line 2, column 7, the number \"1e400\" is beyond the largest a number may be"},
        {"[\"1e999\", -1e999]", "at line 1, column 11, the number \"-1e999\" is beyond"},
    };
    for (const Case& c : cases) {
        try {
            parseJsonText(c.text, "the text");
            ADD_FAILURE() << c.text << ": accepted";
        } catch (const Error& e) {
            const std::string what = e.what();
            // rfind with position 0 can match only at the start, so this checks the prefix, which
            // opens with the name passed to parseJsonText.
            EXPECT_EQ(what.rfind("the text is not valid JSON: ", 0), 0u) << what;
            EXPECT_NE(what.find(c.said), std::string::npos) << c.text << ": " << what;
            // The messages of nlohmann's exceptions carry this marker, so finding it would mean
            // the library's wording had leaked through.
            EXPECT_EQ(what.find("json.exception"), std::string::npos) << what;
        }
    }
}

}  // namespace
}  // namespace hostsim
