// The spanlet-host command line as other tools use it, run as a subprocess.
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <regex>

#include "host/param_index.h"
#include "files/png_io.h"
#include "support.h"

namespace hostsim {
namespace {

using nlohmann::json;
using test::runTool;
using test::ToolRun;

using test::describe;

// Counts the direct entries of dir, whatever their type, by walking from its first entry to the
// default-constructed iterator that marks the end. Subdirectories count as one entry and are not
// entered. A dir that cannot be opened throws std::filesystem::filesystem_error, which fails the
// calling test.
std::size_t filesIn(const std::string& dir) {
    return std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator());
}

TEST(Cli, InfoJsonDescribesEveryControl) {
    ToolRun r = runTool({"info", "--json"});
    // Fatal, because json::parse below throws on output that is not JSON; stopping here reports
    // the tool's own output instead.
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    json j = json::parse(r.out);
    EXPECT_EQ(j["version"], 696321);
    // Counts and positions come from the module's control table: the input layer is params[0] and
    // has no entry, so control kParamX is entry kParamX - 1.
    EXPECT_EQ(j["num_params"], int(spanlet::kParamCount));
    // Fatal, because the lines below index into the array, and operator[] on a non-const json
    // array grows it with nulls when the index is past the end.
    ASSERT_EQ(j["controls"].size(), std::size_t(spanlet::kParamCount - 1));
    for (int i = 1; i < spanlet::kParamCount; ++i) EXPECT_EQ(j["controls"][i - 1]["index"], i);
    // Returns a copy of the entry. The index must be at least 1, since the input layer at 0 would
    // ask for entry -1.
    auto control = [&](spanlet::ParamIndex index) { return j["controls"][index - 1]; };
    EXPECT_EQ(control(spanlet::kParamStrokeWidth)["path"], "Style/Stroke/Width");
    EXPECT_EQ(control(spanlet::kParamStrokeGroupEnd)["path"], "Style/Stroke/(end)");
    EXPECT_EQ(control(spanlet::kParamCreateNulls)["label"], "Create Nulls");
    EXPECT_EQ(control(spanlet::kParamCompositeOverOriginal)["text"], "Composite Over Original");
}

TEST(Cli, MissingModuleIsAClearError) {
    ToolRun r = runTool({"info", "--plugin", "/nonexistent/Spanlet.so"});
    EXPECT_NE(r.exitCode, 0);
    // The message has to repeat the path as given, so a user with several modules can tell which
    // one failed to load.
    EXPECT_NE(r.err.find("/nonexistent/Spanlet.so"), std::string::npos) << describe(r);
}

TEST(Cli, NewSetShowRoundTrip) {
    test::ScratchDir dir;
    std::string file = dir.file("p.json");
    ToolRun made = runTool({"new", file, "--size", "1000x500", "--layer-name", "Curve"});
    ASSERT_EQ(made.exitCode, 0) << describe(made);
    // Mixes full paths (Start, Style/Color) with path tails (Stroke/Width for Style/Stroke/Width,
    // Mode for Style/Mode), and covers a point, a number, a choice by its label, a colour, a
    // switch and a percentage.
    ToolRun set = runTool({"set", file, "Start=1.5,2", "Stroke/Width=20", "Mode=Pipe", "Style/Color=#FF8000",
                           "Composite Over Original=on", "Curvature=50%"});
    ASSERT_EQ(set.exitCode, 0) << describe(set);
    ToolRun shown = runTool({"show", file, "--json"});
    ASSERT_EQ(shown.exitCode, 0) << describe(shown);
    json j = json::parse(shown.out);
    std::map<std::string, json> value;
    // Keyed by full path, so the checks below use the long names even where the set used a short
    // one. Looking up a path that show did not list yields null, which fails a comparison with a
    // real value.
    for (const json& c : j["controls"]) value[c["path"]] = c["value"];
    EXPECT_EQ(value["Start"], json::array({1.5, 2.0}));
    EXPECT_EQ(value["End"], json::array({750.0, 375.0}));  // 75 % of 1000 x 500, untouched
    EXPECT_EQ(value["Style/Stroke/Width"], 20.0);
    // A choice is stored as a number counted from one: Pipe is third in "Line, Arc, Pipe", so it
    // reads back as 3.
    EXPECT_EQ(value["Style/Mode"], 3);
    EXPECT_EQ(value["Style/Color"], "#FF8000");
    EXPECT_EQ(value["Composite Over Original"], true);
    // The percent sign is only accepted on input; "50%" reads back as 50, not 0.5.
    EXPECT_EQ(value["Style/Curvature"], 50.0);
    // A group heading has no value of its own and is shown as null.
    EXPECT_EQ(value["Style"], nullptr);
    EXPECT_EQ(j["layer"]["name"], "Curve");
}

// Every rejected set leaves the file byte for byte as it was, and no temporary file behind.
TEST(Cli, RejectedSetChangesNothing) {
    test::ScratchDir dir;
    std::string file = dir.file("p.json");
    ASSERT_EQ(runTool({"new", file}).exitCode, 0);
    // Taken once before the loop. Since no case may change the file, the same snapshot serves for
    // all of them.
    const std::string before = test::readFile(file);
    struct Case {
        std::vector<std::string> assignments;
        const char* expected;
    } cases[] = {
        {{"Width=6000"}, "valid range 0 to 5000"},
        {{"Enable=on"}, "Trim Paths/Enable"},
        {{"Nope=1"}, "unknown control \"Nope\""},
        {{"Mode=Circle"}, "Line, Arc, Pipe"},
        {{"Stroke/Width"}, "expected NAME=VALUE"},
        {{"Stroke/Width=20", "Width=6000"}, "valid range 0 to 5000"},  // all or nothing
    };
    // The last case puts a valid assignment ahead of a bad one. A tool that saved after each
    // assignment would leave Stroke/Width at 20 and fail the byte comparison.
    for (const Case& c : cases) {
        std::vector<std::string> args{"set", file};
        args.insert(args.end(), c.assignments.begin(), c.assignments.end());
        ToolRun r = runTool(args);
        EXPECT_NE(r.exitCode, 0) << c.assignments[0];
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << describe(r);
        EXPECT_EQ(test::readFile(file), before) << c.assignments[0];
        // The scratch directory holds only p.json, so a count of 2 would mean a temporary or lock
        // file was left behind.
        EXPECT_EQ(filesIn(dir.path), 1u) << c.assignments[0];
    }
}

// Mistakes in the words themselves are usage errors: exit 2 and a message naming the mistake.
TEST(Cli, UsageErrorsExit2AndSayWhatWasWrong) {
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"bogus"}, "unknown command \"bogus\""},
        {{}, "a command is missing: spanlet-host COMMAND, one of info, new"},
        {{"render"}, "render needs --out OUT: the PNG to write"},
    };
    for (const Case& c : cases) {
        ToolRun r = runTool(c.args);
        // Exactly 2, not just non-zero: callers can tell a mistyped command from a command that
        // was understood but failed, which exits with 1.
        EXPECT_EQ(r.exitCode, 2) << describe(r);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << describe(r);
    }
    // Asking for help is a success, unlike the empty command line above, which is a usage error.
    EXPECT_EQ(runTool({"--help"}).exitCode, 0);
}

TEST(Cli, FilesThatCannotBeReadAreErrors) {
    test::ScratchDir dir;
    test::writeFile(dir.file("newer.json"), R"({"format": 9, "composition": {}})");
    test::writeFile(dir.file("broken.json"), "{");
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{"show", dir.file("newer.json")}, "format 9 is newer"},
        {{"set", dir.file("broken.json"), "Width=1"}, "not valid JSON"},
        {{"show", dir.file("absent.json")}, "cannot read project"},
        {{"show", dir.path}, "is a directory, not a file"},
        {{"set", dir.path, "Width=1"}, "is a directory, not a file"},
        {{"new", dir.file("newer.json")}, "already exists"},
        {{"new", dir.file("x.json"), "--size", "0x5"}, "size \"0x5\""},
    };
    for (const Case& c : cases) {
        ToolRun r = runTool(c.args);
        EXPECT_NE(r.exitCode, 0) << c.args[0];
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << describe(r);
    }
    // The refused "new" must not have truncated or replaced the file already there, and the
    // refused "show" must not have rewritten it.
    EXPECT_EQ(test::readFile(dir.file("newer.json")), R"({"format": 9, "composition": {}})");
    // A bad size has to be refused without leaving an empty or partial project behind.
    EXPECT_FALSE(std::filesystem::exists(dir.file("x.json")));
}

// With the drawing fully transparent (Opacity 0) and Composite Over Original on, the output is
// the input layer itself, at full size and downsampled by nearest neighbour. Every input pixel has
// some alpha: under zero alpha the colour is no part of the result.
TEST(Cli, RenderCompositesTheLayerBehindAndWritesExactBytes) {
    test::ScratchDir dir;
    Image input{6, 4, {}};
    for (int i = 0; i < 24; ++i) {
        // Red, green and alpha change with i, so a moved pixel or swapped channel shows up. At i =
        // 23 the values are 230, 232, 7 and 254, so nothing wraps in 8 bits, and alpha starts at 1
        // to stay above zero.
        input.rgba.insert(input.rgba.end(), {std::uint8_t(10 * i), std::uint8_t(255 - i), 7, std::uint8_t(1 + i * 11)});
    }
    writePng(dir.file("in.png"), input);
    // The row padding makes the stride differ from width times 4. The comparison of rgba below
    // then shows that no padding bytes reach the PNG and that rows do not drift.
    ToolRun full = runTool({"render", "--input", dir.file("in.png"), "--set", "Composite Over Original=on", "--set",
                            "Opacity=0", "--out", dir.file("full.png"), "--row-padding", "8"});
    ASSERT_EQ(full.exitCode, 0) << describe(full);
    Image out = readPng(dir.file("full.png"));
    EXPECT_EQ(out.width, 6);
    EXPECT_EQ(out.height, 4);
    EXPECT_EQ(out.rgba, input.rgba);

    ToolRun half = runTool({"render", "--input", dir.file("in.png"), "--downsample", "1/2", "--set",
                            "Composite Over Original=on", "--set", "Opacity=0", "--out", dir.file("half.png")});
    ASSERT_EQ(half.exitCode, 0) << describe(half);
    Image small = readPng(dir.file("half.png"));
    // The size checks are fatal because the loop below indexes small.rgba by these dimensions.
    ASSERT_EQ(small.width, 3);
    ASSERT_EQ(small.height, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            // Byte offsets of output pixel (x, y) and of input pixel (2x, 2y), four bytes per
            // pixel. For x = 2, y = 1, from is (2 * 6 + 4) * 4 = 64 and to is (3 + 2) * 4 = 20.
            std::size_t from = (std::size_t(2 * y) * 6 + 2 * x) * 4, to = (std::size_t(y) * 3 + x) * 4;
            EXPECT_TRUE(std::equal(&small.rgba[to], &small.rgba[to + 4], &input.rgba[from])) << x << "," << y;
        }
    }
}

TEST(Cli, RenderSizesAndTiming) {
    test::ScratchDir dir;
    ToolRun r = runTool({"render", "--size", "101x51", "--downsample", "1/2", "--repeat", "3", "--timing", "--out",
                         dir.file("o.png")});
    ASSERT_EQ(r.exitCode, 0) << describe(r);
    Image out = readPng(dir.file("o.png"));
    // Odd sizes round up when halved: 101 / 2 = 50.5 gives 51, and 51 / 2 = 25.5 gives 26.
    EXPECT_EQ(out.width, 51);
    EXPECT_EQ(out.height, 26);
    // Takes the last line with its newline. The search starts at size - 2 to step over the final
    // newline: in "a\nb\n" it finds the one at 1 and yields "b\n". With a single line rfind
    // returns npos, and npos + 1 is 0, so the whole output is taken.
    std::string last = r.out.substr(r.out.rfind('\n', r.out.size() - 2) + 1);
    // The times differ from run to run, so only the form of the line and the run count are fixed.
    EXPECT_TRUE(std::regex_match(last, std::regex("render: median [0-9]+\\.[0-9]+ ms, min [0-9]+\\.[0-9]+ ms over 3 runs\n")))
        << last;
}

TEST(Cli, RenderErrorsWriteNothing) {
    test::ScratchDir dir;
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        // The fake module fails its render with 512 when Shape is Square.
        {{"--plugin", HOSTSIM_FAKE_MODULE, "--set", "Shape=Square"}, "512 (PF_Err_INTERNAL_STRUCT_DAMAGED)"},
        {{"--downsample", "3/2"}, "downsample \"3/2\""},
        {{"--size", "10"}, "size \"10\""},
        {{"--set", "Width=-1"}, "valid range 0 to 5000"},
        {{"--input", dir.file("absent.png")}, "absent.png"},
        {{"--repeat", "0"}, "--repeat 0"},
        {{"--png-compression", "best"}, "PNG compression \"best\" is not one of fast, default or small"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render", "--out", dir.file("o.png")};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun r = runTool(args);
        EXPECT_NE(r.exitCode, 0) << c.expected;
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << describe(r);
        // No case may create the output, so the one shared name is enough: a file left by an
        // earlier case would show up here too.
        EXPECT_FALSE(std::filesystem::exists(dir.file("o.png"))) << c.expected;
    }
}

// The output is compared with the project and the input by identity, however it is spelt.
TEST(Cli, RenderNeverWritesOverItsProjectOrInput) {
    test::ScratchDir dir;
    const std::string project = dir.file("p.json");
    ASSERT_EQ(runTool({"new", project, "--size", "8x8"}).exitCode, 0);
    // Four pixels of four bytes, all 9.
    writePng(dir.file("in.png"), Image{2, 2, std::vector<std::uint8_t>(16, 9)});
    // A hard link has a path of its own that resolves to nothing else, so comparing names, even
    // resolved ones, would miss it; the files themselves must be compared.
    std::filesystem::create_hard_link(project, dir.file("hard.json"));
    // The relative target is looked up from the link's own directory, so it means the in.png
    // beside it.
    std::filesystem::create_symlink("in.png", dir.file("link.png"));
    // Frames of a sequence that happen to be the project or the input.
    std::filesystem::create_hard_link(project, dir.file("p_0001.png"));
    // The name that "f_[#].png" gives for frame 2, as p_0001.png is what "p_[####].png" gives for
    // frame 1. In both sequences the clash is not on the first frame, so checking only that one
    // would miss it.
    std::filesystem::create_symlink("in.png", dir.file("f_2.png"));
    // The directory has to exist for "sub/../p.json" to resolve to the project.
    std::filesystem::create_directory(dir.file("sub"));
    const std::string projectBefore = test::readFile(project), inputBefore = test::readFile(dir.file("in.png"));
    struct Case {
        std::vector<std::string> args;
        const char* expected;
    } cases[] = {
        {{project, "--out", project}, "is the project"},
        {{project, "--out", dir.file("hard.json")}, "is the project"},
        {{project, "--out", dir.file("sub/../p.json")}, "is the project"},
        {{"--input", dir.file("in.png"), "--out", dir.file("in.png")}, "is the --input image"},
        {{"--input", dir.file("in.png"), "--out", dir.file("link.png")}, "is the --input image"},
        {{project, "--frames", "0-2", "--out", dir.file("p_[####].png")}, "frame 1's file"},
        {{project, "--input", dir.file("in.png"), "--frames", "0-2", "--out", dir.file("f_[#].png")}, "is the --input image"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"render"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_NE(r.err.find(c.expected), std::string::npos) << describe(r);
    }
    // Compared once after the loop, since damage done by any of the cases would still be visible
    // here.
    EXPECT_EQ(test::readFile(project), projectBefore);
    EXPECT_EQ(test::readFile(dir.file("in.png")), inputBefore);
}

// A device that fails the write gives the system's reason, not the encoder's, and stays a device;
// a pipe as the project is read without being locked or replaced.
TEST(Cli, StreamsAreWrittenAndReadThrough) {
    test::ScratchDir dir;
    // On Linux this device accepts being opened but fails writes with ENOSPC, which is the "No
    // space left on device" expected below.
    std::string full = "/dev/full";
    if (geteuid() == 0) {  // a node of our own: a regression could otherwise replace the real one
        full = dir.file("full");
        // Major 1, minor 7 is the number of /dev/full on Linux, so the new node behaves the same.
        // Creating a device node takes privilege, hence only when running as root.
        ASSERT_EQ(mknod(full.c_str(), S_IFCHR | 0666, makedev(1, 7)), 0);
    }
    ToolRun r = runTool({"render", "--size", "4x4", "--out", full});
    EXPECT_EQ(r.exitCode, 1) << describe(r);
    EXPECT_NE(r.err.find("cannot write '" + full + "': No space left on device"), std::string::npos) << describe(r);
    struct stat st {};
    EXPECT_EQ(stat(full.c_str(), &st), 0);
    // Had the tool written a temporary file and renamed it over the target, the path would now be
    // a regular file.
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    ASSERT_EQ(runTool({"new", dir.file("p.json")}).exitCode, 0);
    // Here standard input is the regular file itself, while the run below puts cat in between so
    // that it is a real pipe. The single quotes keep paths with spaces whole in the shell.
    ToolRun piped = test::runCommand({"sh", "-c", "'" SPANLET_HOST_PATH "' show /dev/stdin < '" + dir.file("p.json") + "'"});
    EXPECT_EQ(piped.exitCode, 0) << describe(piped);
    ToolRun throughPipe = test::runCommand(
        {"sh", "-c", "cat '" + dir.file("p.json") + "' | '" SPANLET_HOST_PATH "' show /dev/stdin"});
    EXPECT_EQ(throughPipe.exitCode, 0) << describe(throughPipe);
    // Both routes must print the same project, so reading from a pipe loses nothing.
    EXPECT_EQ(throughPipe.out, piped.out);
}

// "-" and /dev/stdout pipe the PNG; the message moves to standard error so the stream is the PNG alone.
TEST(Cli, RenderToStandardOutput) {
    test::ScratchDir dir;
    for (const char* out : {"-", "/dev/stdout"}) {
        ToolRun r = runTool({"render", "--size", "5x3", "--out", out, "--timing"});
        ASSERT_EQ(r.exitCode, 0) << describe(r);
        // The captured bytes go through a file because readPng takes a path. Any message printed
        // ahead of the image would spoil the PNG signature.
        test::writeFile(dir.file("piped.png"), r.out);
        Image image = readPng(dir.file("piped.png"));
        EXPECT_EQ(image.width, 5) << out;
        EXPECT_EQ(image.height, 3) << out;
        // The message repeats the destination as it was typed, so "-" is not turned into
        // /dev/stdout.
        EXPECT_NE(r.err.find(std::string("wrote ") + out + " (5x3)"), std::string::npos) << describe(r);
        EXPECT_NE(r.err.find("render: median"), std::string::npos) << describe(r);
    }
}

}  // namespace
}  // namespace hostsim
