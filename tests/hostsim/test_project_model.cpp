// The host's project model behind the AEGP suites: what it tracks per command, how it is saved,
// and the spanlet-host commands that edit it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "fake_commands.h"
#include "host/host.h"
#include "started_host.h"
#include "project/project.h"
#include "support.h"
#include "actions/user_actions.h"

namespace hostsim {
namespace {

using nlohmann::json;

// Checks the project model at three levels: a host object running fake module commands, projects
// turned into JSON and back, and the command-line tool run on files in a scratch directory. The
// first two compare command reports, caught Error texts and the model itself. The command-line
// tests hand nothing from one run to the next but the project file, so what a later command shows
// must have been saved by an earlier one. Message checks look for a fragment, so the wording
// around that fragment can change without breaking them.
bool mentions(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
using test::describe;

// What the module obtains is tracked per command; what it keeps or misuses shows in the report,
// and the host takes it back, so the next command starts clean.
TEST(ProjectModel, AegpLeftoversAndMisuseAreReported) {
    // The command's own result and its leftovers are separate expectations. A command that keeps a
    // stream still returns PF_Err_NONE and shows one stream held, while one that uses a disposed
    // stream gets PF_Err_BAD_CALLBACK_PARAM and holds nothing.
    struct Case {
        const char* name;
        PF_Cmd cmd;
        PF_Err result;
        std::size_t effects, streams;
        int undoGroups;
        const char* summary;
    } cases[] = {
        {"keeps a stream", kFakeKeepStream, PF_Err_NONE, 0, 1, 0, "1 stream(s) never disposed of"},
        {"keeps an effect", kFakeKeepEffect, PF_Err_NONE, 1, 0, 0, "1 effect reference(s) never disposed of"},
        {"uses a disposed stream", kFakeStaleStream, PF_Err_BAD_CALLBACK_PARAM, 0, 0, 0,
         "AEGP_GetStreamName: a stream the host never gave out or already took back"},
        {"wrong plug-in id", kFakeWrongPluginId, PF_Err_BAD_CALLBACK_PARAM, 0, 0, 0,
         "is not the one AEGP_RegisterWithAEGP handed out"},
        {"leaves an undo group open", kFakeOpenUndoGroup, PF_Err_NONE, 0, 0, 1, "1 undo group(s) never ended"},
    };
    // One host serves the whole table, so anything a case left behind would show in the reports
    // that follow it.
    Host host(HOSTSIM_FAKE_MODULE);
    host.start();
    for (const Case& c : cases) {
        CommandReport r = host.run(c.cmd);
        EXPECT_EQ(r.result, c.result) << c.name;
        EXPECT_EQ(r.effectsHeld, c.effects) << c.name;
        EXPECT_EQ(r.streamsHeld, c.streams) << c.name;
        EXPECT_EQ(r.openUndoGroups, c.undoGroups) << c.name;
        // None of the cases keeps a suite, so an entry here would be a leftover the case did not
        // intend.
        EXPECT_TRUE(r.suitesHeld.empty()) << c.name;
        // Misuse counts as unclean even when nothing is held: the stale stream and wrong id cases
        // have zero in all three counters and must still fail this check.
        EXPECT_FALSE(isClean(r)) << c.name;
        EXPECT_TRUE(mentions(leftoverSummary(r), c.summary)) << c.name << ": " << leftoverSummary(r);
        // A command that leaves nothing behind itself can only report clean here if the host has
        // already taken back what the case before it kept, the open undo group included.
        CommandReport next = host.run(kFakeWellBehaved);
        EXPECT_TRUE(isClean(next)) << c.name << ", the command after: " << leftoverSummary(next);
    }
    // An undo group in which nothing changed leaves no undo step.
    EXPECT_TRUE(host.project().undo.empty());
}

// Messages about layers list thirty at most, however many the composition holds.
TEST(ProjectModel, LayerMessagesStayShortInLargeProjects) {
    // All 1000 layers share the name N, so looking up N is ambiguous with 1000 matches and looking
    // up Ghost finds none. Both errors have reason to list layers, and so both need the limit.
    Project p;
    for (int i = 0; i < 1000; ++i) {
        Layer l;
        l.id = i + 1;
        l.name = "N";
        p.comp.layers.push_back(l);
    }
    for (const char* name : {"N", "Ghost"}) {
        try {
            // Returning at all is a failure, since neither name picks out a single layer. The line
            // after it is reached only when no exception was thrown.
            resolveLayer(p, name);
            ADD_FAILURE() << name << ": found";
        } catch (const Error& e) {
            const std::string what = e.what();
            // Thirty entries and one closing line make 31 lines at most, and 1000 layers less the
            // 30 listed leaves the 970 named in that closing line.
            EXPECT_LE(std::count(what.begin(), what.end(), '\n'), 31) << what;
            EXPECT_TRUE(mentions(what, "... and 970 more")) << what;
        }
    }
}

// The host is reached from static functions and so outlives a single test, while the scratch
// directory belongs to one test object. A test must therefore set the host's project itself and
// not rely on what the test before it left there.
class ProjectModelFile : public spanlet::test::StartedHostTest {
protected:
    static const std::vector<Control>& controls() { return host_->controls(); }

    // A project with something in every part of the model: nulls, expressions, hidden
    // controls, a re-ranged slider and an undo step.
    static Project tied() {
        // Starting from a new project discards what earlier tests did to the host. The order after
        // that matters: the button creates the layer that moveLayer then looks up by name.
        host_->project() = newProject(controls());
        openEffect(*host_);
        setControls(*host_, {"Mode=Arc", "Curvature=30"});
        pressButton(*host_, "Create Nulls");
        moveLayer(host_->project(), "Solid 1_Spanlet_End", "-20.5,7");
        // The return is a copy, so a test can go on changing the host's project without altering
        // the one it got.
        return host_->project();
    }

    test::ScratchDir dir_;
};

TEST_F(ProjectModelFile, EverythingTheSuitesChangedSurvivesSaveAndLoad) {
    const Project p = tied();
    const json written = projectToJson(p, controls());
    saveProject(dir_.file("p.json"), p, controls());
    const Project back = loadProject(dir_.file("p.json"), controls());
    // Comparing the two JSON forms covers the whole model at once, but a field the writer dropped
    // would be absent from both sides. The checks below therefore look at the loaded model
    // directly.
    EXPECT_EQ(projectToJson(back, controls()), written);
    // And the loaded journal still undoes the step.
    host_->project() = back;
    undoStep(*host_);
    // Three layers less the two nulls leaves the solid. The journal is then empty, which also
    // shows that moving the null added no step of its own.
    EXPECT_EQ(host_->project().comp.layers.size(), 1u);
    EXPECT_EQ(host_->project().undo.size(), 0u);
    // Read from the loaded copy and not from the host, whose undo has just removed this null. New
    // nulls go in front, so the moved one is at index 0.
    EXPECT_EQ(back.comp.layers.at(0).position.x, -20.5);
}

// A file from before the model (format 1) reads as a project without any of it.
TEST_F(ProjectModelFile, FormatOneFilesStillLoad) {
    // The old file is made from a current one by lowering the format number and erasing the newer
    // keys, so the rest of it follows the current writer.
    json old = projectToJson(newProject(controls()), controls());
    old["format"] = 1;
    old.erase("undo");
    old["composition"].erase("duration");
    for (const char* key : {"id", "kind", "position", "duration"}) old["composition"]["layers"][0].erase(key);
    const Project p = projectFromJson(old, controls(), nullptr, "old");
    ASSERT_EQ(p.comp.layers.size(), 1u);
    // With the id and kind keys gone, the loader has to supply them: the only layer becomes id 1
    // and a solid.
    EXPECT_EQ(p.comp.layers[0].id, 1);
    EXPECT_EQ(p.comp.layers[0].kind, LayerKind::Solid);
    EXPECT_TRUE(p.undo.empty());
    EXPECT_TRUE(effectInstance(p).states.empty());
}

TEST_F(ProjectModelFile, BadModelEntriesAreRefusedWithTheReason) {
    // In this fixture the two nulls are layers 0 and 1 and the solid with the effect is layer 2.
    // The cases below depend on those indexes and on the undo step the button press left.
    const json good = projectToJson(tied(), controls());
    // Works on a fresh copy of the good project, so a case differs from a loadable file only by
    // its own change, and a refusal can be put down to that change.
    auto with = [&](const std::function<void(json&)>& change) {
        json j = good;
        change(j);
        return j;
    };
    // Returns a reference into the JSON passed in, so assigning through it edits that case's file.
    // It must be called on the copy being changed, not on the good project.
    auto effectEntry = [](json& j, A_long id) -> json& {
        for (json& layer : j["composition"]["layers"]) {
            for (json& e : layer["effects"]) {
                for (json& c : e["controls"]) {
                    if (c["id"] == id) return c;
                }
            }
        }
        // Thrown while the table is being built, outside the try block below, so an id that
        // disappears from the fixture fails the test and is not mistaken for a refusal.
        throw std::logic_error("no such id in the fixture");
    };
    struct Case {
        const char* name;
        json file;
        const char* expected;
    } cases[] = {
        {"two layers with one id",
         with([](json& j) { j["composition"]["layers"][1]["id"] = j["composition"]["layers"][0]["id"]; }),
         "appears twice"},
        {"no layer with the effect", with([](json& j) { j["composition"]["layers"][2]["effects"] = json::array(); }),
         "exactly one layer must carry the effect, 0 do"},
        {"unknown kind", with([](json& j) { j["composition"]["layers"][0]["kind"] = "camera"; }), "solid or null"},
        {"position out of range", with([](json& j) { j["composition"]["layers"][0]["position"] = {1e9, 0}; }),
         "\"position\" is"},
        {"hidden not a bool", with([&](json& j) { effectEntry(j, 49)["hidden"] = "yes"; }), "\"hidden\" is not"},
        {"range on a checkbox", with([&](json& j) { effectEntry(j, 61)["range"] = {0, 1, 0, 1}; }),
         "of a float slider"},
        {"empty range", with([&](json& j) { effectEntry(j, 5)["range"] = {10, 0, 0, 100}; }), "of a float slider"},
        {"value outside the module's range", with([&](json& j) { effectEntry(j, 5)["value"] = 500; }),
         "outside the valid range 0 to 100"},
        {"undo step naming no layer", with([](json& j) { j["undo"][0]["changes"][0]["layer"] = 99; }),
         "layer id 99 is not in the composition"},
        {"undo change of no kind", with([](json& j) { j["undo"][0]["changes"][0]["change"] = "paint"; }),
         "is not add_layer, expression, value, hidden, control_entry, layer_entry or layer_order"},
        {"undo step without changes", with([](json& j) { j["undo"][0].erase("changes"); }), "expected {\"name\""},
        // Values a command could otherwise take into a project and save where no load accepts them.
        {"layer id wrapping to 1", with([](json& j) { j["composition"]["layers"][0]["id"] = 4294967297u; }),
         "\"id\" is 4294967297"},
        {"range beyond 32-bit floats", with([&](json& j) { effectEntry(j, 5)["range"] = {0, 1e39, 0, 100}; }),
         "within 32-bit floats"},
        {"undo layer wrapping to an id in use", with([](json& j) { j["undo"][0]["changes"][0]["layer"] = 4294967297u; }),
         "no layer id 1 to 2147483647"},
        {"undo position far out", with([](json& j) {
             // Added after the step's existing changes, with a layer id taken from the file, so
             // the position is the only thing wrong. 1e300 is a finite double, so a check for
             // infinity alone would let it through.
             j["undo"][0]["changes"].push_back({{"change", "value"},
                                                 {"layer", j["composition"]["layers"][0]["id"]},
                                                 {"stream", "position"},
                                                 {"before", {1e300, 0}}});
         }),
         "within -32767 to 32767"},
        {"undo control wrapping", with([](json& j) {
             // 4294967345 is 2^32 + 49, which cut to 32 bits would become 49, a control that
             // exists. The layer is the one with the effect, so only the control number can be at
             // fault.
             j["undo"][0]["changes"].push_back({{"change", "hidden"},
                                                 {"layer", j["composition"]["layers"][2]["id"]},
                                                 {"control", 4294967345u},
                                                 {"before", true}});
         }),
         "\"control\" is not a disk id"},
    };
    for (const Case& c : cases) {
        try {
            // The Error text is compared as well as the throw, because a file refused for some
            // other reason would otherwise pass.
            projectFromJson(c.file, controls(), nullptr, "p");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const Error& e) {
            EXPECT_TRUE(mentions(e.what(), c.expected)) << c.name << ": " << e.what();
        }
    }
}

// Counts the entries directly inside the directory, subdirectories included but not what is in
// them. The default-constructed iterator marks the end.
std::size_t filesIn(const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

// A user's session with the tool: switch modes, swap colours, create nulls, move one, render,
// undo; each step is in the file for the next.
TEST(ProjectModelCli, SessionIsSavedStepByStep) {
    test::ScratchDir dir;
    const std::string file = dir.file("p.json");
    // A failed command is recorded but does not stop the session, so later checks may fail as a
    // consequence. The first failure reported is the one to look at.
    auto run = [&](const std::vector<std::string>& args) {
        test::ToolRun r = test::runTool(args);
        EXPECT_EQ(r.exitCode, 0) << describe(r);
        return r;
    };
    // Runs the tool again and reads its JSON, so the checks see what was saved. The added byPath
    // object indexes the controls by path, which spares the checks from depending on their order
    // in the list.
    auto show = [&] {
        json j = json::parse(run({"show", file, "--json"}).out);
        std::map<std::string, json> byPath;
        for (const json& c : j["controls"]) byPath[c["path"]] = c;
        j["byPath"] = byPath;
        return j;
    };
    // The size fixes the null positions expected further down: 80,45 is a quarter of 320x180 and
    // 240,135 is three quarters.
    run({"new", file, "--size", "320x180", "--layer-name", "Curve"});
    json j = show();
    EXPECT_EQ(j["byPath"]["Left"]["hidden"], true);
    EXPECT_EQ(j["byPath"]["Style/Uniform Curvature"]["hidden"], false);
    EXPECT_EQ(j["byPath"]["Style/Curvature"]["valid_min"], -1000.0);
    EXPECT_EQ(j["byPath"]["Start"]["expression"], nullptr);
    EXPECT_EQ(j["layers"], json::parse(R"([{"index": 1, "name": "Curve", "source": "Solid 1", "kind": "solid",
                                           "position": [0.0, 0.0], "position_keys": []}])"));
    EXPECT_EQ(j["undo"], json::array());

    test::ToolRun set = run({"set", file, "Mode=Pipe"});
    EXPECT_TRUE(mentions(set.out, "Style/Additional Lines: hidden")) << set.out;
    j = show();
    EXPECT_EQ(j["byPath"]["Style/Uniform Curvature"]["hidden"], true);
    EXPECT_EQ(j["byPath"]["Style/Additional Lines"]["hidden"], true);
    // The slider's range depends on the mode: the lower limit was -1000 before the switch, and in
    // Pipe mode the upper limit is 100.
    EXPECT_EQ(j["byPath"]["Style/Curvature"]["valid_max"], 100.0);
    EXPECT_EQ(j["byPath"]["Style/Curvature"]["slider_max"], 100.0);

    run({"press", file, "Swap Colors"});
    j = show();
    EXPECT_EQ(j["byPath"]["Gradient Fill/Start Color"]["value"], "#00FF00");

    test::ToolRun press = run({"press", file, "Create Nulls"});
    EXPECT_TRUE(mentions(press.out, "added layer \"Curve_Spanlet_Start\" (null) at 80,45")) << press.out;
    j = show();
    EXPECT_EQ(j["byPath"]["Start"]["expression"], "thisComp.layer(\"Curve_Spanlet_Start\").toComp([0,0,0])");
    EXPECT_EQ(j["layers"][0]["name"], "Curve_Spanlet_End");
    EXPECT_EQ(j["layers"][0]["kind"], "null");
    EXPECT_EQ(j["layers"][0]["position"], json::array({240.0, 135.0}));
    // Only the nulls appear here. The mode change and the colour swap made before them left no
    // undo step.
    EXPECT_EQ(j["undo"], json::array({"Tie Nulls"}));

    run({"render", file, "--out", dir.file("tied.png")});
    test::ToolRun moved = run({"move", file, "Curve_Spanlet_End", "300,20"});
    EXPECT_TRUE(mentions(moved.out, "moved layer \"Curve_Spanlet_End\": 240,135 -> 300,20")) << moved.out;
    run({"render", file, "--out", dir.file("moved.png")});
    // Only the null moved between the two renders, so a different picture shows that its position
    // reaches the drawing through the expression.
    EXPECT_NE(test::readFile(dir.file("tied.png")), test::readFile(dir.file("moved.png")));

    // One undo takes back the nulls although a move came after them, because the move is not a
    // step in the journal.
    test::ToolRun undo = run({"undo", file});
    EXPECT_TRUE(mentions(undo.out, "undid \"Tie Nulls\"")) << undo.out;
    j = show();
    EXPECT_EQ(j["layers"].size(), 1u);
    EXPECT_EQ(j["byPath"]["Start"]["expression"], nullptr);
    EXPECT_EQ(j["undo"], json::array());
    // What was no undo step stays: the mode and its visibility, the swapped colours.
    EXPECT_EQ(j["byPath"]["Style/Mode"]["value"], 3);
    EXPECT_EQ(j["byPath"]["Style/Additional Lines"]["hidden"], true);
    EXPECT_EQ(j["byPath"]["Gradient Fill/Start Color"]["value"], "#00FF00");
    // With the nulls gone the picture is the untied one again.
    run({"render", file, "--out", dir.file("undone.png")});
    // The nulls were created where the untied points already were, so the render made before the
    // move matches the one made after the undo.
    EXPECT_EQ(test::readFile(dir.file("tied.png")), test::readFile(dir.file("undone.png")));
}

// Every refused edit names what was wrong and leaves the file byte for byte as it was.
TEST(ProjectModelCli, RefusedEditsChangeNothing) {
    test::ScratchDir dir;
    const std::string file = dir.file("p.json");
    ASSERT_EQ(test::runTool({"new", file}).exitCode, 0);
    ASSERT_EQ(test::runTool({"undo", file}).exitCode, 1);  // nothing to undo yet
    // Two presses give five layers with repeated names: the End nulls are layers 1 and 3 and the
    // solid is layer 5. The ambiguous name and the range 1 to 5 in the table come from this, as do
    // the two undos at the end.
    ASSERT_EQ(test::runTool({"press", file, "Create Nulls"}).exitCode, 0);
    ASSERT_EQ(test::runTool({"press", file, "Create Nulls"}).exitCode, 0);
    const std::string before = test::readFile(file);
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"press", file, "Style/Mode"}, "is a popup, not a button; the buttons are \"Create Nulls\""},
        {{"press", file, "Launch"},
         "no button is named \"Launch\"; the buttons are \"Create Nulls\", \"Gradient Fill/Swap Colors\""},
        {{"press", file, "Creat Nulls"}, "no button is named \"Creat Nulls\"; did you mean \"Create Nulls\"?"},
        {{"press", file, "swap colours"}, "did you mean \"Gradient Fill/Swap Colors\"?"},
        {{"set", file, "Create Nulls=on"}, "press it with: spanlet-host press FILE \"Create Nulls\""},
        {{"move", file, "Solid 1_Spanlet_End", "1,2"}, "is ambiguous: layers 1, 3 have it"},
        {{"move", file, "Solid 1", "1,2"}, "carries the effect"},
        {{"move", file, "Ghost", "1,2"}, "no layer is named \"Ghost\" and it is not a layer number 1 to 5"},
        {{"move", file, "9", "1,2"}, "not a layer number 1 to 5"},
        {{"move", file, "1", "1;2"}, "position \"1;2\" is not x,y"},
        {{"move", file, "1", "40000,0"}, "-32767 to 32767"},
        {{"move", file, "1", "nan,0"}, "is not x,y"},
        {{"set", file, "Start=1,2", "Mode=Square"}, "Line, Arc, Pipe"},  // all or nothing
    };
    for (const Case& c : cases) {
        test::ToolRun r = test::runTool(c.args);
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_TRUE(mentions(r.err, c.expected)) << describe(r);
        EXPECT_EQ(test::readFile(file), before) << c.args[0] << " " << c.args[2];
        // The project must be the only entry left, so a refused command that leaves a temporary
        // file beside it fails here even if the project is unchanged.
        EXPECT_EQ(filesIn(dir.path), 1u) << c.args[0];
    }
    // Undo steps go one at a time until none is left, and then undo is an error.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(test::runTool({"undo", file}).exitCode, 0);
    // The two undos above used up the steps from the two presses, so this third one has nothing
    // left to take back.
    test::ToolRun none = test::runTool({"undo", file});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_TRUE(mentions(none.err, "there is nothing to undo")) << describe(none);
}

// A project written by someone else: names that would drive the terminal are printed escaped, and
// a layer holding the largest id makes Create Nulls refuse, not overflow into a file no load takes.
TEST(ProjectModelCli, HostileProjectsArePrintedSafelyAndNeverBroken) {
    test::ScratchDir dir;
    const std::string file = dir.file("p.json");
    ASSERT_EQ(test::runTool({"new", file}).exitCode, 0);
    json j = json::parse(test::readFile(file));
    json& layer = j["composition"]["layers"][0];
    // Holds a terminal title sequence, ended by the bell character, and then U+009B, the
    // single-character form of the escape that starts control sequences.
    layer["name"] = "\x1b]0;owned\x07\u009b2J";
    layer["effects"][0]["name"] = "fx\r";
    test::writeFile(file, j.dump());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"show", file}, std::vector<std::string>{"press", file, "Create Nulls"}}) {
        test::ToolRun r = test::runTool(args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        const std::string all = r.out + r.err;
        // U+009B is looked for as its two UTF-8 bytes, C2 9B, since that is how it would appear in
        // the output if printed unescaped.
        for (const char* raw : {"\x1b", "\x07", "\r", "\xc2\x9b"}) {
            EXPECT_EQ(all.find(raw), std::string::npos) << args[0] << ": " << all;
        }
        EXPECT_TRUE(mentions(r.out, "\\x1B]0;owned\\x07\\u009B2J")) << r.out;
    }

    // The file from the first half still exists, so --force is needed to replace it with a new
    // project.
    ASSERT_EQ(test::runTool({"new", file, "--force"}).exitCode, 0);
    j = json::parse(test::readFile(file));
    // 2147483647 is 2^31 - 1, the largest id a layer may have, so counting on from it for the new
    // nulls would overflow a signed 32-bit number.
    j["composition"]["layers"][0]["id"] = 2147483647;
    test::writeFile(file, j.dump());
    // Read after the edited JSON is written, so the comparison below is with that exact text and
    // would also notice the tool merely saving it again in its own layout.
    const std::string before = test::readFile(file);
    test::ToolRun full = test::runTool({"press", file, "Create Nulls"});
    EXPECT_EQ(full.exitCode, 1) << describe(full);
    EXPECT_TRUE(mentions(full.err, "no layer id is left")) << describe(full);
    EXPECT_EQ(test::readFile(file), before);
    // The largest id is itself valid: the project still loads, and only adding layers to it is
    // refused.
    EXPECT_EQ(test::runTool({"show", file}).exitCode, 0);
}

}  // namespace
}  // namespace hostsim
