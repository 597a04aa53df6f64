// render never replaces a file silently: on a terminal it asks, off one (scripts, the farm) it
// replaces and says what; -y replaces, -n refuses. Stills, sequences and videos alike; the
// terminal is a real pseudo-terminal.
#include <gtest/gtest.h>

#include <filesystem>

#include "small_project.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;
using test::describe;
using test::runTool;
using test::ToolRun;

using test::mentions;
using Overwrite = test::SmallProject;

// Runs the render command on a small project whose output files already exist, and judges each run
// by its exit code, what it printed and what the files hold afterwards. A file is planted holding
// "old", so unchanged content means it was kept and other content means it was replaced. The first
// test crosses kinds of output with ways of calling; the others cover the JSON report and
// --skip-existing. The tests share the fixture's scratch directory and project file, so leftovers
// of one run count as existing files for the next unless they are removed.
TEST_F(Overwrite, OnATerminalItAsksOffOneItReplacesAndSaysWhatMinusYAndMinusNDecide) {
    // "D/" in the expected texts stands for the scratch directory and is filled in by named()
    // below. The third kind has one existing file under a frame pattern: the message then names
    // that file, as it would a still, and not the pattern.
    struct Kind {
        const char* out;
        std::vector<std::string> existing;  // files there before, each holding "old"
        const char* named;                  // how the question and the refusal name them
        const char* replacedLine;
    } kinds[] = {
        {"a.png", {"a.png"}, "'D/a.png'", "replaced the existing file D/a.png"},
        {"f_[#].png", {"f_0.png", "f_1.png"}, "2 frames of 'D/f_[#].png' ('D/f_0.png' to 'D/f_1.png')",
         "replaced 2 existing files, D/f_0.png to D/f_1.png"},
        {"f_[#].png", {"f_2.png"}, "'D/f_2.png'", "replaced the existing file D/f_2.png"},
        {"a.gif", {"a.gif"}, "'D/a.gif'", "replaced the existing file D/a.gif"},
    };
    // The flags settle the matter before a question is due, so asks is true only for a terminal
    // without -y or -n. A bare newline takes the default, which is no.
    struct Way {
        const char* name;
        bool terminal;
        std::vector<std::string> flags;
        const char* typed;
        bool replaces;
        bool asks;
    } ways[] = {
        {"a script", false, {}, "", true, false},
        {"a script with -n", false, {"-n"}, "", false, false},
        {"a script with -y", false, {"-y"}, "", true, false},
        {"a terminal answering n", true, {}, "n\n", false, true},
        {"a terminal answering nothing", true, {}, "\n", false, true},
        {"a terminal answering yes", true, {}, "Yes\n", true, true},
        {"a terminal with -y", true, {"-y"}, "", true, false},
        {"a terminal with -n", true, {"-n"}, "", false, false},
    };
    // Loops because a text can hold several paths: "replaced 2 existing files, D/f_0.png to
    // D/f_1.png" has two to fill in.
    auto named = [&](std::string text) {
        for (std::size_t at; (at = text.find("D/")) != std::string::npos;) text.replace(at, 2, dir.path + "/");
        return text;
    };
    for (const Kind& k : kinds) {
        for (const Way& w : ways) {
            SCOPED_TRACE(std::string(k.out) + ", " + w.name);
            // Clears what the previous combination left, down to the project file; a rendered
            // frame left behind would be counted as existing and change both the question and the
            // number replaced.
            for (const auto& e : fs::directory_iterator(dir.path)) {
                if (e.path() != project) fs::remove(e.path());
            }
            for (const std::string& f : k.existing) test::writeFile(dir.file(f), "old");
            std::vector<std::string> args = {"render", project, "--out", dir.file(k.out)};
            args.insert(args.end(), w.flags.begin(), w.flags.end());
            const ToolRun r = w.terminal ? test::runOnTerminal(args, w.typed) : runTool(args);
            // Both streams are joined, so the checks below hold whichever one a message goes to.
            const std::string said = r.out + r.err;
            EXPECT_EQ(r.exitCode, w.replaces ? 0 : 1) << describe(r);
            for (const std::string& f : k.existing) {
                // Compares two booleans, so it fails both when a file that should be kept was
                // changed and when one that should be replaced still holds "old".
                EXPECT_EQ(test::readFile(dir.file(f)) != "old", w.replaces) << f << "\n" << describe(r);
            }
            // One existing file gives "'D/a.png' exists; replace it? [y/N]", two give "... exist;
            // replace them? [y/N]". Comparing with asks also proves that the question is absent
            // where none is due.
            EXPECT_EQ(mentions(said, named(k.named) + (k.existing.size() == 1 ? " exists; replace it? [y/N]"
                                                                                : " exist; replace them? [y/N]")),
                      w.asks)
                << said;
            EXPECT_EQ(mentions(said, named(k.replacedLine)), w.replaces) << said;
            // A refusal must leave the directory as it was set up: the planted files plus the
            // project, hence the + 1 in the count below.
            if (!w.replaces) {
                EXPECT_TRUE(mentions(said, named(k.named))) << said;
                EXPECT_TRUE(mentions(said, "nothing was written")) << said;
                // Nothing rendered into the frames that were missing either.
                EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), {}), long(k.existing.size()) + 1);
            }
        }
    }
}

// What the JSON report says it replaced, and what --skip-existing (which replaces nothing) asks.
TEST_F(Overwrite, TheReportCountsWhatWasReplacedAndSkipExistingNeverAsks) {
    test::writeFile(dir.file("f_1.png"), "old");
    test::writeFile(dir.file("a.png"), "old");
    ToolRun still = runTool({"render", project, "--out", dir.file("a.png"), "--json"});
    ASSERT_EQ(still.exitCode, 0) << describe(still);
    EXPECT_TRUE(mentions(still.out, "\"replaced\": 1")) << still.out;
    // Only f_1.png exists here, so this run keeps it and writes the missing frames, which the next
    // run then finds in place.
    ToolRun skipping = test::runOnTerminal({"render", project, "--out", dir.file("f_[#].png"), "--skip-existing"});
    ASSERT_EQ(skipping.exitCode, 0) << describe(skipping);
    EXPECT_FALSE(mentions(skipping.out, "replace")) << skipping.out;
    EXPECT_EQ(test::readFile(dir.file("f_1.png")), "old");
    test::writeFile(dir.file("f_1.png"), "old");
    // The count is four: f_1.png planted by hand and the three frames the --skip-existing run has
    // just written.
    ToolRun range = runTool({"render", project, "--out", dir.file("f_[#].png"), "--json"});
    ASSERT_EQ(range.exitCode, 0) << describe(range);
    EXPECT_TRUE(mentions(range.out, "\"replaced\": 4")) << range.out;
    // The two options contradict each other, so the command fails instead of letting one win.
    ToolRun both = runTool({"render", project, "--out", dir.file("f_[#].png"), "--skip-existing", "-y"});
    EXPECT_EQ(both.exitCode, 1);
    EXPECT_TRUE(mentions(both.err, "-y/--overwrite replaces the frames that exist and --skip-existing keeps them")) << both.err;
}

// --skip-existing replaces nothing: the one file of a still or a video that is there stays as it
// was, whatever -n or a terminal would say, and one that is missing is written.
TEST_F(Overwrite, SkipExistingKeepsTheOneFileOfAStillOrAVideo) {
    // said is a sentence for people, except with --json, where the report carries a "kept" entry
    // instead.
    struct Case {
        const char* out;
        std::vector<std::string> flags;
        bool terminal;
        const char* said;
    } cases[] = {
        {"a.png", {}, false, "kept the existing file"},
        {"a.png", {}, true, "kept the existing file"},
        {"one.png", {"--frames", "1"}, false, "kept the existing file"},
        {"a.gif", {}, false, "kept the existing file"},
        {"a.gif", {}, true, "kept the existing file"},
        {"a.gif", {"-n"}, false, "kept the existing file"},
        {"a.mp4", {"--frames", "0-1", "-j", "2"}, false, "kept the existing file"},
        {"a.gif", {"--json"}, false, "\"kept\""},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"render", project, "--out", dir.file(c.out), "--skip-existing"};
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        SCOPED_TRACE(std::string(c.out) + (c.terminal ? " on a terminal" : "") + (c.flags.empty() ? "" : " " + c.flags[0]));
        test::writeFile(dir.file(c.out), "old");
        // Nothing is typed on the terminal, since no question may come up.
        const ToolRun kept = c.terminal ? test::runOnTerminal(args, "") : runTool(args);
        EXPECT_EQ(kept.exitCode, 0) << describe(kept);
        EXPECT_EQ(test::readFile(dir.file(c.out)), "old") << describe(kept);
        EXPECT_TRUE(mentions(kept.out + kept.err, c.said)) << describe(kept);
        EXPECT_FALSE(mentions(kept.out + kept.err, "replace it?")) << describe(kept);
        // With the file gone, the very same arguments must now write it.
        fs::remove(dir.file(c.out));
        const ToolRun written = runTool(args);
        EXPECT_EQ(written.exitCode, 0) << describe(written);
        // "old" is three bytes long, so a larger file has to be real output. file_size throws if
        // the file is absent, which fails the test too.
        EXPECT_GT(fs::file_size(dir.file(c.out)), 3u) << describe(written);
    }
    // A kept file does not hide a mistake: the project and the frames asked for are checked first.
    struct Mistake {
        // Each args list must keep the output path at index 3, because the loop below plants,
        // reads and removes args[3].
        const char* what;
        std::vector<std::string> args;
        const char* said;
    } mistakes[] = {
        {"no such project", {"render", dir.file("nothere.json"), "--out", dir.file("a.png")}, "nothere.json"},
        {"unknown control", {"render", project, "--out", dir.file("a.png"), "--set", "Nope=1"}, "Nope"},
        {"frame outside", {"render", project, "--out", dir.file("a.gif"), "--frames", "99999"}, "99999"},
        {"frames into one file", {"render", project, "--out", dir.file("a.png"), "--frames", "1-3"}, "names one file"},
    };
    for (const Mistake& m : mistakes) {
        SCOPED_TRACE(m.what);
        std::vector<std::string> args = m.args;
        args.push_back("--skip-existing");
        // The output exists, so a run that looked at it before checking its arguments would keep
        // it and exit with 0, hiding the mistake.
        test::writeFile(args[3], "old");
        const ToolRun run = runTool(args);
        EXPECT_NE(run.exitCode, 0) << describe(run);
        EXPECT_TRUE(mentions(run.err, m.said)) << describe(run);
        EXPECT_EQ(test::readFile(args[3]), "old");
        fs::remove(args[3]);
    }
    // With --hash, standard output holds hash lines only: none, as nothing was rendered.
    test::writeFile(dir.file("a.png"), "old");
    // The note about the kept file has to go to standard error, or a script reading hashes would
    // take it for one.
    const ToolRun hashed =
        runTool({"render", project, "--out", dir.file("a.png"), "--frames", "1", "--skip-existing", "--hash"});
    EXPECT_EQ(hashed.exitCode, 0) << describe(hashed);
    EXPECT_EQ(hashed.out, "") << describe(hashed);
    EXPECT_TRUE(mentions(hashed.err, "kept the existing file")) << describe(hashed);
}

}  // namespace
}  // namespace hostsim
