// Undo steps of the host's own and redo: a step made from the difference of two projects undoes
// and redoes exactly, survives the file, refuses to overwrite what was changed since, and sits
// beside the module's own undo groups; the command line's undo and redo on them.
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>

#include "actions/key_actions.h"
#include "actions/user_actions.h"
#include "project/project.h"
#include "project/undo.h"
#include "started_host.h"
#include "support.h"

namespace hostsim {
namespace {

using nlohmann::json;

class UndoRedo : public spanlet::test::StartedHostTest {
protected:
    void SetUp() override {
        host_->project() = newProject(host_->controls());
        openEffect(*host_);
    }
    static Project& project() { return host_->project(); }
    static const std::vector<Control>& controls() { return host_->controls(); }
    // The project as a user sees it: everything but the journal.
    static json seen(Project p) {
        p.undo.clear();
        p.redo.clear();
        return projectToJson(p, controls());
    }
    // What an edit in the page does: the edit, then one step of the difference.
    static void recorded(const std::string& name, const std::function<void()>& edit) {
        const Project before = project();
        edit();
        project().undo.resize(before.undo.size());  // a group the module recorded is in the difference
        project().undo.push_back(differenceStep(name, before, project(), controls()));
        project().redo.clear();
    }
};

// Each kind of edit the page makes, undone to exactly the project before and redone to exactly
// the one after: values (and the visibility the mode sets), keys, a layer added and moved.
TEST_F(UndoRedo, EveryKindOfEditUndoesAndRedoesExactly) {
    struct Case {
        const char* name;
        std::function<void()> edit;
    } cases[] = {
        {"a value and what Mode hides", [] { setControls(*host_, {"Style/Mode=Arc", "Style/Line Width=24"}); }},
        {"keys", [] { keyControls(*host_, {"Style/Line Width@0=2", "Style/Line Width@30=40"}, KeyStyle{}); }},
        {"Create Nulls", [] { pressButton(*host_, "Create Nulls"); }},
        {"a null moved and keyed", [] {
             moveLayer(project(), "1", "10,20", 0);
             moveLayer(project(), "1", "300,200", 45);
         }},
    };
    const json opened = seen(project());
    for (const Case& c : cases) {
        const json before = seen(project());
        recorded(c.name, c.edit);
        const json after = seen(project());
        ASSERT_NE(before, after) << c.name;
        EXPECT_EQ(undoStep(*host_), c.name);
        EXPECT_EQ(seen(project()), before) << c.name;
        EXPECT_EQ(redoStep(*host_), c.name);
        EXPECT_EQ(seen(project()), after) << c.name;
        EXPECT_TRUE(project().redo.empty()) << c.name;
    }
    // Back through all of them, newest first, to the project as it was opened.
    for (const Case& c : cases) EXPECT_NE(undoStep(*host_), "") << c.name;
    EXPECT_EQ(seen(project()), opened);
}

// Written and read back, steps of both lists keep their forms, and undo and redo do the same
// after the load as before it.
TEST_F(UndoRedo, StepsSurviveTheFile) {
    recorded("Tie Nulls", [] { pressButton(*host_, "Create Nulls"); });
    recorded("Change Line Width", [] { setControls(*host_, {"Style/Line Width=24"}); });
    undoStep(*host_);
    const json written = projectToJson(project(), controls());
    ASSERT_EQ(written["redo"].size(), 1u);
    EXPECT_EQ(written["undo"][0]["changes"][0]["change"], "control_entry");
    Project loaded = projectFromJson(json::parse(written.dump()), controls(), nullptr, "p");
    EXPECT_EQ(projectToJson(loaded, controls()), written);
    project() = loaded;
    redoStep(*host_);
    EXPECT_EQ(effectInstance(project()).values.at(4).number, 24);
    undoStep(*host_);
    undoStep(*host_);
    EXPECT_EQ(project().comp.layers.size(), 1u);
}

// A control or layer changed since the step (by a command while the page was open) is never
// overwritten: undo and redo refuse naming it and change nothing.
TEST_F(UndoRedo, WhatWasChangedSinceIsNeverOverwritten) {
    recorded("Change Line Width", [] { setControls(*host_, {"Style/Line Width=24"}); });
    recorded("Tie Nulls", [] { pressButton(*host_, "Create Nulls"); });
    moveLayer(project(), "Solid 1_Spanlet_End", "5,5");  // the command line: no undo step
    const json before = projectToJson(project(), controls());
    try {
        undoStep(*host_);
        ADD_FAILURE() << "undone over a moved null";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "\"Tie Nulls\" cannot be undone: layer \"Solid 1_Spanlet_End\" was changed since (by "
                               "another program or command); nothing was undone");
    }
    EXPECT_EQ(projectToJson(project(), controls()), before);

    moveLayer(project(), "Solid 1_Spanlet_End", "1440,810");  // back where the step left it
    undoStep(*host_);
    undoStep(*host_);
    setControls(*host_, {"Style/Line Width=7"});
    try {
        redoStep(*host_);
        ADD_FAILURE() << "redone over a changed width";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("Style/Line Width was changed since"), std::string::npos) << e.what();
    }
    EXPECT_EQ(effectInstance(project()).values.at(4).number, 7);
}

// The module's own group undoes as it always did and can be redone; a step of the host's own
// above it goes first.
TEST_F(UndoRedo, TheModulesGroupsAndTheHostsStepsShareOneJournal) {
    pressButton(*host_, "Create Nulls");  // as the command line presses it: the module's group
    ASSERT_EQ(project().undo.back().changes.front().kind, ChangeKind::AddLayer);
    recorded("Change Line Width", [] { setControls(*host_, {"Style/Line Width=24"}); });
    EXPECT_EQ(undoStep(*host_), "Change Line Width");
    EXPECT_EQ(undoStep(*host_), "Tie Nulls");
    EXPECT_EQ(project().comp.layers.size(), 1u);
    ASSERT_EQ(project().redo.size(), 2u);
    EXPECT_EQ(redoStep(*host_), "Tie Nulls");
    EXPECT_EQ(project().comp.layers.size(), 3u);
    EXPECT_EQ(redoStep(*host_), "Change Line Width");
    EXPECT_THROW(redoStep(*host_), Error);
}

// Steps of the host's own that no load should take are refused with the reason.
TEST_F(UndoRedo, MalformedStepsAreRefusedWithTheReason) {
    recorded("Tie Nulls", [] { pressButton(*host_, "Create Nulls"); });
    const json good = projectToJson(project(), controls());
    auto with = [&](const std::function<void(json&)>& change) {
        json j = good;
        change(j["undo"][0]["changes"]);
        return j;
    };
    auto find = [](json& changes, const char* kind) -> json& {
        for (json& c : changes) if (c["change"] == kind) return c;
        throw std::logic_error(kind);
    };
    struct Case {
        const char* name;
        json file;
        const char* expected;
    } cases[] = {
        {"a control's form not an object", with([&](json& c) { find(c, "control_entry")["after"] = 3; }), "is not an object"},
        {"no such control", with([&](json& c) { find(c, "control_entry")["control"] = 999; }), "registered control"},
        {"a value out of range", with([&](json& c) { find(c, "control_entry")["before"]["value"] = "x"; }), "Start"},
        {"a layer's form of another id", with([&](json& c) { find(c, "layer_entry")["after"]["id"] = 77; }),
         "a form of layer id 77"},
        {"a layer neither before nor after", with([&](json& c) { find(c, "layer_entry")["after"] = nullptr; }),
         "neither before nor after"},
        {"an order naming a layer twice", with([&](json& c) { find(c, "layer_order")["after"] = {1, 1}; }),
         "distinct layer ids"},
        {"no form after", with([&](json& c) { find(c, "layer_entry").erase("after"); }), "no \"after\""},
    };
    for (const Case& c : cases) {
        const std::string said = test::refusal([&] { projectFromJson(c.file, controls(), nullptr, "p"); });
        EXPECT_NE(said.find(c.expected), std::string::npos) << c.name << ": " << said;
    }
}

// The command line: undo keeps what it undid for redo, show --json lists it, redo puts it back and says
// so; with nothing to redo, an error.
TEST(UndoRedoCli, UndoThenRedo) {
    test::ScratchDir dir;
    const std::string file = dir.file("p.json");
    ASSERT_EQ(test::runTool({"new", file}).exitCode, 0);
    ASSERT_EQ(test::runTool({"press", file, "Create Nulls"}).exitCode, 0);
    const std::string pressed = json::parse(test::runTool({"show", file, "--json"}).out)["layers"].dump();
    ASSERT_EQ(test::runTool({"undo", file}).exitCode, 0);
    EXPECT_EQ(json::parse(test::runTool({"show", file, "--json"}).out)["redo"], json::array({"Tie Nulls"}));
    test::ToolRun redo = test::runTool({"redo", file, "--json"});
    EXPECT_EQ(redo.exitCode, 0) << test::describe(redo);
    const json answer = json::parse(redo.out);
    EXPECT_EQ(answer["redid"], "Tie Nulls");
    const json state = json::parse(test::runTool({"show", file, "--json"}).out);
    EXPECT_EQ(state["layers"].dump(), pressed);
    EXPECT_EQ(state["undo"], json::array({"Tie Nulls"}));
    EXPECT_EQ(state["redo"], json::array());
    test::ToolRun none = test::runTool({"redo", file});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_NE(none.err.find("there is nothing to redo"), std::string::npos) << none.err;
}

}  // namespace
}  // namespace hostsim
