// spanlet-host's words: mistyped options, --version, the man page and the bash completion.
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <regex>
#include <set>

#include "files/png_io.h"
#include "support.h"

namespace hostsim {
namespace {

using test::runTool;
using test::ToolRun;

using test::describe;

TEST(CliUsage, MistakesInTheWordsExit2AndNameTheNearestValidOption) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"render", "--outt", "x.png"}, "unknown option --outt for render: did you mean --out?"},
        {{"render", "--out", "x.png", "--sett", "Mode=Arc"}, "unknown option --sett for render: did you mean --set?"},
        {{"render", "--downsampel=1/2", "--out", "x.png"}, "--downsampel for render: did you mean --downsample?"},
        {{"--plugn", "x", "info"}, "unknown option --plugn for info: did you mean --plugin?"},
        {{"info", "--jsonn"}, "did you mean --json?"},
        {{"new", "p.json", "--forse"}, "did you mean --force?"},
        // Nothing near: the command's options are listed, the hidden ones left out.
        {{"render", "--frobnicate", "--out", "x.png"}, "unknown option --frobnicate for render (its options: "},
        {{"farm", "slurm", "p.json", "--chunkk", "3"}, "unknown option --chunkk for farm slurm: did you mean --chunk?"},
        // One letter is near every other: only its other case is a typo.
        {{"render", "--out", "x.png", "-Q"}, "unknown option -Q for render: did you mean -q?"},
        {{"info", "-x"}, "unknown option -x for info (its options: --json, --plugin, --version)"},
        // Commands, at each level.
        {{"rendr", "p.json"}, "unknown command \"rendr\": did you mean render?"},
        {{"sho", "p.json"}, "unknown command \"sho\": did you mean show?"},
        {{"farm", "slrum"}, "unknown command \"slrum\" for farm: did you mean slurm?"},
        {{"bogus"}, "unknown command \"bogus\" (commands: info, new, set, show, render,"},
        {{"--plugin", "x", "bogus"}, "unknown command \"bogus\" (commands: "},
        // The word that was wrong and what was expected there.
        {{}, "a command is missing: spanlet-host COMMAND, one of info, new, set"},
        {{"farm"}, "farm needs one of its commands: slurm, status, resume, verify, encode"},
        {{"new"}, "new needs FILE: the project file to write"},
        {{"farm", "status"}, "farm status needs DIR: "},
        {{"render", "--every", "abc", "--out", "x.png"}, "--every: \"abc\" is not a whole number; it takes K, every K-th frame"},
        {{"render", "--repeat", "1.5", "--out", "x.png"}, "--repeat: \"1.5\" is not a whole number; it takes K"},
        {{"render", "--jobs", "99999999999", "--out", "x.png"}, "--jobs: \"99999999999\" is too large; it takes N"},
        {{"serve", "p.json", "--port", "http"}, "--port: \"http\" is not a whole number; it takes a whole number, the port"},
        {{"render", "--json=abc", "--out", "x.png"}, "--json takes no value (\"--json=abc\"); give --json alone"},
        {{"render", "--out"}, "--out needs a value after it: OUT, the PNG to write"},
        {{"render", "--frames", "--out", "x.png"}, "--frames needs a value after it: A-B[,C,...]"},
        {{"render", "--scale", "0.5", "--downsample", "1/2", "--out", "x.png"},
         "--scale and --downsample cannot be given together; choose one"},
        {{"info", "extra"}, "info did not expect \"extra\""},
        {{"serve", "p.json", "--max-rate", "0"}, "--max-rate: \"0\" is not a number of requests a second from 1 to 1000000"},
        // An option that takes one value, given twice: both named, in any spelling.
        {{"render", "p.json", "--out", "a.png", "--out", "b.png"}, "--out was given twice (\"a.png\", then \"b.png\"); it takes one"},
        {{"render", "p.json", "-j", "2", "--jobs=3", "--out", "a.png"}, "-j/--jobs was given twice (\"2\", then \"3\")"},
        {{"--plugin", "a", "--plugin", "b", "info"}, "--plugin was given twice"},
        {{"farm", "slurm", "p.json", "--frames", "1", "--frames", "2", "--out", "f_[#].png"}, "--frames was given twice"},
        // A value without a type of its own is still named for what it is.
        {{"set", "p.json", "--at"}, "--at needs a value after it: TIME, set the values at TIME"},
        {{"serve", "p.json", "--listen"}, "--listen needs a value after it: ADDR, the address to listen on"},
        {{"key", "p.json", "Opacity@1=2", "--interpolation"}, "--interpolation needs a value after it: NAME, linear, hold or ease"},
        {{"farm", "slurm", "p.json", "--out", "f_[#].png"}, "farm slurm needs --frames A-B[,C,...]: "},
    };
    // What the parser itself says never reaches the user.
    const std::regex parsersWords("Could not convert|is required|not expected|excludes|not in range|required .* missing|"
                                  "A subcommand|\\[json\\.exception|could not be read|a value,|TEXT|At Most");
    for (const Case& c : cases) {
        ToolRun r = runTool(c.args);
        EXPECT_EQ(r.exitCode, 2) << describe(r);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << describe(r);
        EXPECT_EQ(r.err.find("--row-padding"), std::string::npos) << describe(r);
        EXPECT_FALSE(std::regex_search(r.err, parsersWords)) << describe(r);
    }
}

// A negative coordinate is a value, not a mistyped option.
TEST(CliUsage, NegativeNumbersAreNotTakenForOptions) {
    // The project path does not exist on purpose: exit code 1 shows that the words were parsed and
    // the run got as far as the file. Had "-5,3" been read as an option, the code would be 2.
    ToolRun r = runTool({"move", "/nonexistent/p.json", "1", "-5,3"});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_EQ(r.err.find("unknown option"), std::string::npos) << describe(r);
}

TEST(CliUsage, VersionNamesTheToolAndTheModuleFromItsGlobalSetUp) {
    ToolRun r = runTool({"--version"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // The newline straight after the third number rules out any suffix on the tool's own version.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("^spanlet-host [0-9]+\\.[0-9]+\\.[0-9]+\n")))
        << r.out;
    // 696321 is PF_VERSION(1, 5, 4, develop, 1), what global set-up reports.
    EXPECT_NE(r.out.find("module Spanlet 1.5.4 (develop, build 1) from "), std::string::npos) << r.out;

    // A module that cannot be loaded fails the run, yet the tool's own version must still be on
    // stdout. Only the complaint, with the path that was tried, goes to stderr.
    ToolRun missing = runTool({"--version", "--plugin", "/nonexistent/Spanlet.so"});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.out.find("spanlet-host "), std::string::npos);
    EXPECT_NE(missing.err.find("/nonexistent/Spanlet.so"), std::string::npos) << describe(missing);
}

// Walks down from the root's help to each command's help and then to that of its own commands,
// checking what it finds against one copy of the man page fetched at the start.
TEST(CliUsage, EveryCommandsHelpHasAnExampleAndEveryOptionIsInTheManPage) {
    ToolRun man = runTool({"--man-page"});
    ASSERT_EQ(man.exitCode, 0) << describe(man);
    // rfind with position 0 can match only at the very start, so this is a "begins with" test. The
    // page writes a hyphen as \-, which is why option names are converted before they are looked
    // up below.
    EXPECT_EQ(man.out.rfind(".TH SPANLET\\-HOST 1", 0), 0u);
    // Picks long options out of running help text and stops at the first character that is neither
    // a lower-case letter nor a hyphen, so "--out=x" yields "--out". Short forms such as -q are
    // not matched.
    const std::regex option("--[a-z][a-z-]*");
    // Every command the root's help lists, so a command added later is held to the same.
    ToolRun root = runTool({"--help"});
    ASSERT_EQ(root.exitCode, 0) << describe(root);
    std::vector<std::string> commands;
    // If the heading is missing, find gives npos and substr throws std::out_of_range, so the test
    // fails here instead of going on with an empty list.
    std::string listed = root.out.substr(root.out.find("Subcommands:"));
    listed = listed.substr(0, listed.find("\n\n"));
    // Exactly two spaces, a name and a space: a description wrapped onto a deeper-indented line is
    // not taken for a command. The match starts at the newline, so the cut above has to keep the
    // one that ends the heading.
    const std::regex commandLine("\n  ([a-z][a-z-]*) ");
    for (std::sregex_iterator it(listed.begin(), listed.end(), commandLine), end; it != end; ++it) {
        commands.push_back((*it)[1]);
    }
    // Guards the parsing itself. If the help's layout changed and the pattern matched nothing, the
    // loop below would run zero times and pass without checking anything.
    for (const char* known : {"info", "new", "set", "show", "press", "undo", "move", "render"}) {
        EXPECT_NE(std::find(commands.begin(), commands.end(), known), commands.end()) << known << "\n" << root.out;
    }
    for (const std::string& command : commands) {
        ToolRun help = runTool({command, "--help"});
        ASSERT_EQ(help.exitCode, 0) << describe(help);
        // An example of the command itself, after the usage line (which names it too).
        const auto example = help.out.find("Example");
        // Must be an ASSERT, because the position is the starting point of the next search.
        ASSERT_NE(example, std::string::npos) << command << ":\n" << help.out;
        EXPECT_NE(help.out.find(std::string("spanlet-host ") + command + " ", example), std::string::npos) << help.out;
        // The closing quote is left out so that the heading may go on after the command's name.
        EXPECT_NE(man.out.find(".SS \"" + command), std::string::npos) << command;
        for (std::sregex_iterator it(help.out.begin(), help.out.end(), option), end; it != end; ++it) {
            // Turns "--no-overwrite" into "\-\-no\-overwrite", the page's spelling. A backslash
            // has no special meaning in the replacement format, only $ has.
            std::string roff = std::regex_replace(it->str(), std::regex("-"), "\\-");
            EXPECT_NE(man.out.find(roff), std::string::npos) << command << " " << it->str();
        }
        // A command's own commands (farm submit, ...) each have their section, with their options.
        const auto at = help.out.find("Subcommands:");
        if (at == std::string::npos) continue;
        std::string subs = help.out.substr(at);
        subs = subs.substr(0, subs.find("\n\n"));
        for (std::sregex_iterator it(subs.begin(), subs.end(), commandLine), end; it != end; ++it) {
            const std::string sub = (*it)[1];
            ToolRun subHelp = runTool({command, sub, "--help"});
            ASSERT_EQ(subHelp.exitCode, 0) << describe(subHelp);
            const auto section = man.out.find(".SS \"" + command + " " + sub);
            ASSERT_NE(section, std::string::npos) << command << " " << sub;
            // From this heading up to the next one. Searching from section + 1 keeps the heading
            // from finding itself; for the last section find gives npos, and substr clamps the
            // huge count to the end of the page. Options are then sought in this slice alone,
            // which is stricter than the whole-page search used for the command itself.
            const std::string text = man.out.substr(section, man.out.find(".SS", section + 1) - section);
            for (std::sregex_iterator o(subHelp.out.begin(), subHelp.out.end(), option), end; o != end; ++o) {
                if (o->str() == "--help") continue;  // listed once, under the tool's own options
                std::string roff = std::regex_replace(o->str(), std::regex("-"), "\\-");
                EXPECT_NE(text.find(roff), std::string::npos) << command << " " << sub << " " << o->str();
            }
        }
    }
    // No line may begin with a stray control character: every request is one we wrote.
    const std::set<std::string> requests{".TH", ".SH", ".SS", ".TP", ".B", ".PP", ".nf", ".fi", ".br"};
    std::istringstream lines(man.out);
    for (std::string line; std::getline(lines, line);) {
        // In roff a line is a request only if it starts with a dot or an apostrophe; other lines
        // are plain text and are skipped.
        if (line.empty() || (line[0] != '.' && line[0] != '\'')) continue;
        // The request is the part before the first space. For a bare ".PP" find gives npos and
        // substr returns the whole line.
        EXPECT_EQ(requests.count(line.substr(0, line.find(' '))), 1u) << line;
    }
}

// What the completion script the build wrote offers, sourced into bash, for words being typed
// (the last one is being completed), as a set.
std::set<std::string> completed(const std::string& words) {
    const std::string script = "source '" SPANLET_COMPLETION_PATH "'; COMP_WORDS=(" + words +
                               "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _spanlet_host; printf '%s\\n' \"${COMPREPLY[@]}\"";
    ToolRun r = test::runCommand({"bash", "-c", script});
    EXPECT_EQ(r.exitCode, 0) << words << "\n" << r.err;
    std::set<std::string> offered;
    std::istringstream lines(r.out);
    for (std::string line; std::getline(lines, line);) {
        if (!line.empty()) offered.insert(line);
    }
    return offered;
}

// Exactly the commands and options the parser takes, at every level, read from the parser's own
// table (not a copy of it): a command's options with those of the commands above it.
TEST(CliUsage, BashCompletionOffersExactlyWhatTheParserTakes) {
    ToolRun table = runTool({"--parser-table"});
    ASSERT_EQ(table.exitCode, 0) << describe(table);
    const nlohmann::json t = nlohmann::json::parse(table.out);
    ASSERT_TRUE(t["commands"].contains("farm")) << table.out;  // commands of a command are in it
    for (const auto& [path, names] : t["commands"].items()) {
        EXPECT_EQ(completed("spanlet-host " + path + " ''"), names.get<std::set<std::string>>()) << path;
    }
    for (const auto& item : t["options"].items()) {
        const std::string path = item.key();
        std::set<std::string> expected;
        std::string prefix;
        for (std::istringstream words(path);;) {
            for (const nlohmann::json& o : t["options"][prefix]) expected.insert(o.get<std::string>());
            std::string w;
            if (!(words >> w)) break;
            prefix += (prefix.empty() ? "" : " ") + w;
        }
        EXPECT_EQ(completed("spanlet-host " + path + " -"), expected) << path;
    }
}

// The script the build writes, sourced into bash, answering for a word being typed.
TEST(CliUsage, BashCompletionCompletesCommandsOptionsControlsAndButtons) {
    struct Case {
        std::string words;  // as typed, the last one being completed
        const char* expected;
    } cases[] = {
        {"spanlet-host re", "render|redo|"},
        {"spanlet-host render --ou", "--out|"},
        {"spanlet-host --pl", "--plugin|"},
        {"spanlet-host farm sl", "slurm|"},
        {"spanlet-host farm slurm --ch", "--chunk|"},
        {"spanlet-host render --set Style/Line", "Style/Line\\ Width=|"},
        {"spanlet-host set f.json Line", "Line\\ Width=|"},
        {"spanlet-host set f.json Trim\\ Paths/E", "Trim\\ Paths/Enable=|Trim\\ Paths/End=|"},
        {"spanlet-host press f.json S", "Swap\\ Colors|"},
    };
    for (const Case& c : cases) {
        std::string script = "source '" SPANLET_COMPLETION_PATH "'; COMP_WORDS=(" + c.words +
                             "); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); _spanlet_host; printf '%s|' \"${COMPREPLY[@]}\"";
        ToolRun r = test::runCommand({"bash", "-c", script});
        EXPECT_EQ(r.exitCode, 0) << c.words << "\n" << r.err;
        EXPECT_EQ(r.out, c.expected) << c.words;
    }
}

}  // namespace
}  // namespace hostsim

namespace hostsim {
namespace {

// The habits users bring from other tools, each a row: the words, the exit code, a fragment of
// what is said (stdout and stderr together), and whether the project must be byte for byte as it was.
TEST(CliHabits, EachMistakeOrNoteIsNamedAndLeavesTheProjectAsItWas) {
    test::ScratchDir dir;
    const std::string p = dir.file("p.json"), out = dir.file("o.png");
    ASSERT_EQ(runTool({"new", p, "--size", "1000x500"}).exitCode, 0);
    test::writeFile(dir.file("old.png"), "not replaced");
    Image layer{4, 4, std::vector<std::uint8_t>(64, 200)};
    writePng(dir.file("layer.png"), layer);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string said;
        bool unchanged;
    } cases[] = {
        {{"set", p, "Line", "Width=5"}, 1, "a control name with a space must be quoted as one, e.g. \"Line Width=5\"", true},
        {{"render", "--set", "Line", "Width=5", "--out", out}, 1, "quoted as one, e.g. \"Line Width=5\"", true},
        {{"render", p, "--set", "Mode=Arc", "Opacity=50", "--out", out}, 2, "--set takes one NAME=VALUE each time", true},
        {{"render", "--set", "Mode=Arc", "Opacity=50", "--out", out}, 1, "--set takes one NAME=VALUE each time", true},
        // With a project as well the split name is a usage mistake, named the same way.
        {{"render", p, "--set", "Line", "Width=5", "--out", out}, 2, "quoted as one, e.g. \"Line Width=5\"", true},
        {{"render", "--set", "Line", "Width=5", p, "--out", out}, 2, "quoted as one, e.g. \"Line Width=5\"", true},
        {{"set", p, "Curvature=150", "Mode=Arc"}, 0, "150% became 100%: Arc allows Curvature 0 to 100", false},
        {{"set", p, "Handles/Enable=on"}, 0, "Style/Handles/Enable is hidden in Arc mode; it has no effect until Mode is Line", false},
        {{"set", p, "mode=line", "--json"}, 0, "\"Style/Mode: 2 (Arc) -> 1 (Line)\"", false},
        {{"set", p, "Opacity=40", "--json"}, 0, "\"Opacity\": {\n      \"after\": 40.0,\n      \"before\": 100.0", false},
        {{"set", p, "Opacity=40"}, 0, "nothing changed: " + p + " already held what was asked", true},
        {{"set", p, "Left=3"}, 0, "Left is hidden; a hidden control has no effect", false},
        {{"set", p, "Gradient Type=Linear", "Smoothness=30"}, 0,
         "Gradient Fill/Smoothness is hidden; it has no effect until Gradient Type is Radial", false},
        {{"set", p, "Start=25%,50%"}, 0, "Start: 250,125 -> 250,250", false},
        {{"set", p, "Additional Lines=2.5"}, 1, "2.5 is not a whole number", true},
        {{"set", p, "Width=1", "-q"}, 0, "", false},
        {{"show", dir.path}, 1, "is a directory, not a file", true},
        {{"render", p, "--out", dir.file("o.jpg")}, 1, ".jpg is not a kind spanlet-host writes; it writes .png", true},
        {{"render", p, "--out", dir.path + "/x"}, 1, "no extension; it writes .png", true},
        {{"render", p, "--out", dir.path}, 1, "is a directory; name a .png file in it", true},
        {{"render", p, "--out", dir.file("old.png"), "-n"}, 1, "already exists and -n/--no-overwrite keeps it", true},
        {{"render", p, "--out", out, "-y", "-n"}, 2, "-n/--no-overwrite and -y/--overwrite cannot be given together", true},
        {{"render", p, "--input", dir.file("layer.png"), "--out", out}, 0, "the --input layer is not shown", true},
        {{"render", p, "--set", "Start=-10,20", "--out", out}, 0, "Start -10,20 is outside the 1000x500 layer", true},
        {{"render", p, "--scale", "0.5", "--out", out, "--json"}, 0, "\"width\": 500", true},
        {{"render", p, "--set", "Opacity=50", "--out", out, "--json"}, 0,
         "\"Opacity: 40% -> 50%\"\n  ],\n  \"file\": \"" + p + "\"", true},
        {{"render", p, "--scale", "2", "--out", out}, 1, "--scale 2 is not a factor 0.001 to 1", true},
        {{"new", p}, 1, "pass -y/--overwrite (or --force)", true},
        {{"new", dir.file("quiet.json"), "-q"}, 0, "", true},
        {{"press", p, "Create Nulls", "--json"}, 0, "\"pressed\": \"Create Nulls\"", false},
        {{"press", p, "swap colors", "--json"}, 0, "\"pressed\": \"Gradient Fill/Swap Colors\"", false},
        {{"undo", p, "--json"}, 0, "\"undid\": \"Tie Nulls\"", false},
        {{"serve", p, "--max-rate", "0"}, 2, "--max-rate: \"0\" is not a number of requests a second", true},
    };
    for (const Case& c : cases) {
        const std::string before = test::readFile(p);
        ToolRun r = runTool(c.args);
        std::string words;
        for (const std::string& a : c.args) words += a + " ";
        EXPECT_EQ(r.exitCode, c.exitCode) << words << describe(r);
        EXPECT_NE((r.out + r.err).find(c.said), std::string::npos) << words << describe(r);
        if (c.unchanged) {
            EXPECT_EQ(test::readFile(p), before) << words;
        }
        if (c.said.empty()) {
            EXPECT_EQ(r.out + r.err, "") << words;
        }
    }
    EXPECT_EQ(test::readFile(dir.file("old.png")), "not replaced");
}

// A vector option takes one value a use, and options may come anywhere, FILE included.
TEST(CliHabits, OptionsAnywhereAndOneValueEachSet) {
    test::ScratchDir dir;
    const std::string p = dir.file("p.json");
    ASSERT_EQ(runTool({"new", p, "--size", "200x100"}).exitCode, 0);
    // FILE stands between the options, with a --set on either side. Were either --set to take more
    // than one value, it would run into the words after it.
    ToolRun r = runTool({"render", "--set", "Mode=Pipe", "--out", dir.file("o.png"), p, "--set", "Opacity=50", "--json"});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    EXPECT_NE(r.out.find("\"wrote\": \"" + dir.file("o.png") + "\""), std::string::npos) << r.out;
    // The width comes from the project's 200x100, which shows that p was taken as FILE.
    EXPECT_EQ(readPng(dir.file("o.png")).width, 200);

    // "-": the PNG alone on standard output, what is said on standard error.
    ToolRun piped = runTool({"render", p, "--out", "-", "--timing"});
    ASSERT_EQ(piped.exitCode, 0) << describe(piped);
    // The signature has to be the very first output, so a message printed ahead of the picture
    // would fail here. The \x89 escape ends at P, which is not a hex digit.
    EXPECT_EQ(piped.out.rfind("\x89PNG\r\n", 0), 0u);
    // readPng takes a path, so the captured bytes go through a file; decoding them shows that the
    // stream holds a readable picture and not just the signature.
    test::writeFile(dir.file("piped.png"), piped.out);
    EXPECT_EQ(readPng(dir.file("piped.png")).width, 200);
    EXPECT_NE(piped.err.find("wrote - (200x100)"), std::string::npos) << piped.err;
    EXPECT_NE(piped.err.find("render: median"), std::string::npos) << piped.err;
}

}  // namespace
}  // namespace hostsim

namespace hostsim {
namespace {

// The longest path (Trim Paths/Multi-Line Params/Multi-line Stagger) must not push its value out of
// the column the others share, in show and in info.
TEST(CliHabits, LongPathsKeepTheColumns) {
    test::ScratchDir dir;
    const std::string p = dir.file("p.json");
    ASSERT_EQ(runTool({"new", p}).exitCode, 0);
    // Gives the longest path a value of its own, so that show has a "changed" row to line up with
    // the "default" ones.
    ASSERT_EQ(runTool({"set", p, "Multi-line Stagger=20"}).exitCode, 0);
    struct Case {
        std::vector<std::string> args;
        std::regex word;  // the column every control line with a value has at one place
    } cases[] = {
        {{"show", p}, std::regex(" (default|changed)")},
        {{"info"}, std::regex(" default ")},
    };
    for (const Case& c : cases) {
        ToolRun r = runTool(c.args);
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        // Collects the distinct offsets of the word: rows at 48, 48 and 51 would leave two
        // entries, and aligned rows leave one.
        std::set<long> columns;
        std::istringstream lines(r.out);
        int rows = 0;
        for (std::string line; std::getline(lines, line);) {
            std::smatch m;
            // Keeps lines that begin with an indented index and also hold the word; numbered lines
            // without a value are passed over.
            if (!std::regex_search(line, std::regex("^ +[0-9]+  ")) || !std::regex_search(line, m, c.word)) continue;
            columns.insert(m.position(0));
            ++rows;
        }
        // A single matching row would be aligned with itself, so the column check means something
        // only when many rows were found.
        EXPECT_GT(rows, 40) << c.args[0];
        EXPECT_EQ(columns.size(), 1u) << c.args[0] << "\n" << r.out;
    }
}

// show is read by people: numbers as the effect controls show them, no group-end rows (the paths
// say which group a control is in), and counts of one in the singular, as new says them too.
TEST(CliHabits, ShowAndNewSayItShortlyAndInTheSingularForOne) {
    test::ScratchDir dir;
    const std::string p = dir.file("p.json");
    ToolRun made = runTool({"new", p, "--size", "1000x600", "--duration", "1"});
    ASSERT_EQ(made.exitCode, 0) << describe(made);
    EXPECT_NE(made.out.find("; 1 frame (0-0) at 30 fps"), std::string::npos) << made.out;
    ASSERT_EQ(runTool({"key", p, "Opacity@0=10", "--interpolation", "ease"}).exitCode, 0);
    ASSERT_EQ(runTool({"set", p, "Start=33.3333%,10", "Curvature=12.3456", "Dash=0.004", "Gap=-0"}).exitCode, 0);
    ASSERT_EQ(runTool({"press", p, "Create Nulls"}).exitCode, 0);
    ToolRun moved = runTool({"move", p, "1", "10,10", "--at", "0"});
    EXPECT_NE(moved.out.find("Position: 1 key: 0=10,10"), std::string::npos) << describe(moved);
    ToolRun shown = runTool({"show", p});
    ASSERT_EQ(shown.exitCode, 0) << describe(shown);
    // A value too small for two decimals is not shown as 0, which it is not (Dash = 0 draws nothing).
    for (const char* said : {"composition 1 frame, 0-0 at 30 fps", "ease in 0,33.33%, ease out 0,33.33%", "1 key ",
                             "333.33,10 ", "12.35% "}) {
        EXPECT_NE(shown.out.find(said), std::string::npos) << said << "\n" << shown.out;
    }
    for (const char* never : {"(end)", "33.333", "1 frames", "12.3456"}) {
        EXPECT_EQ(shown.out.find(never), std::string::npos) << never << "\n" << shown.out;
    }
    EXPECT_TRUE(std::regex_search(shown.out, std::regex("Dashes/Dash +0\\.004 "))) << shown.out;
    EXPECT_TRUE(std::regex_search(shown.out, std::regex("Dashes/Gap +0 "))) << shown.out;
    // What scripts read stays exact, and group ends keep their names there.
    ToolRun json = runTool({"show", p, "--json"});
    EXPECT_NE(json.out.find("\"Style/Stroke/(end)\""), std::string::npos);
    EXPECT_NE(json.out.find("33.33333333"), std::string::npos);
}

// A file may hold a fraction in a slider without decimals; show says what is drawn of it.
TEST(CliHabits, ShowSaysTheWholeNumberAFractionDraws) {
    test::ScratchDir dir;
    const std::string p = dir.file("p.json");
    ASSERT_EQ(runTool({"new", p}).exitCode, 0);
    // The file is edited directly because the set command refuses a fraction for this control, as
    // the "2.5 is not a whole number" row above shows.
    nlohmann::json project = nlohmann::json::parse(test::readFile(p));
    for (nlohmann::json& c : project["composition"]["layers"][0]["effects"][0]["controls"]) {
        // Found by path, not by position, so the order of the controls does not matter. If nothing
        // matched, the file would keep its old value and the check on show would fail.
        if (c["path"] == "Style/Additional Lines") c["value"] = 2.7;
    }
    test::writeFile(p, project.dump());
    ToolRun r = runTool({"show", p});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    // 2.7 is drawn as 2, so the fraction is dropped; rounding to the nearest would give 3. The
    // stored 2.7 must still be shown beside it.
    EXPECT_TRUE(std::regex_search(r.out, std::regex("Style/Additional Lines +2\\.7 \\(2 drawn\\) +changed"))) << r.out;
}

}  // namespace
}  // namespace hostsim
