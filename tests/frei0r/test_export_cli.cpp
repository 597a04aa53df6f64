// spanlet-host export on the command line: what it refuses, and that names with any character
// reach ffmpeg and the file system exactly as given.
#include <gtest/gtest.h>

#include <filesystem>

#include "host_programs.h"
#include "render/video_out.h"
#include "support.h"

namespace frei0r::test {

namespace {

namespace fs = std::filesystem;
using hostsim::test::describe;
using hostsim::test::readFile;
using hostsim::test::runCommand;
using hostsim::test::runTool;
using hostsim::test::ToolRun;

// Each test gets its own folder and a fresh project of two 20x12 frames. The byte counts below
// rest on that: 20 x 12 pixels x 4 bytes x 2 frames is 1920, so a change of size or duration here
// must be carried into them.
class ExportCli : public ::testing::Test {
protected:
    void SetUp() override {
        const ToolRun made = runTool({"new", project, "--size", "20x12", "--duration", "2", "--quiet"});
        ASSERT_EQ(made.exitCode, 0) << describe(made);
    }
    // dir must stay declared before project, whose initialiser calls it.
    hostsim::test::ScratchDir dir;
    std::string project = dir.file("p.json");
};

// A refusal has three parts, checked for each case: exit code 1, a message on standard error
// holding the given fragment, and nothing on standard output, where a shell could otherwise pick
// up half a command. The cases rely on the fixture: one.png is refused because the project has two
// frames, and p.json because it is the file being exported.
TEST_F(ExportCli, RefusesWhatItCannotWriteAndSaysWhatItTakes) {
    hostsim::test::writeFile(dir.file("notes.txt"), "x");
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"--to", "gimp", "--out", "x.png"}, "use ffmpeg or mlt"},
        {{"--to", "ffmpeg", "--out", dir.file("x.avi")}, "a video (.mp4, .mov, .webm, .gif)"},
        {{"--to", "ffmpeg", "--out", dir.file("one.png")}, "names one file but the project has 2 frames"},
        {{"--to", "ffmpeg", "--out", dir.file("f_[##].jpg")}, "writes .png frames only"},
        {{"--to", "ffmpeg", "--out", dir.file("p.json")}, "is the project itself"},
        {{"--to", "mlt", "--out", dir.file("p.json")}, "is the project itself"},
        {{"--to", "ffmpeg", "--out", "-", "--frei0r-path", dir.path}, "holds no spanlet.so"},
        {{"--to", "ffmpeg", "--out", "-", "--layer-color", "#12"}, "--layer-color"},
        {{"--to", "mlt", "--out", dir.file("notes.txt"), "-n"}, "-n/--no-overwrite keeps it"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"export", project};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun r = runTool(args);
        EXPECT_EQ(r.exitCode, 1) << describe(r);
        EXPECT_NE(r.err.find(c.says), std::string::npos) << describe(r);
        EXPECT_EQ(r.out, "");
    }
    // The last case named this file with -n, so its content must have survived the refusal.
    // Likewise, a project that does not exist must not leave an output document behind.
    EXPECT_EQ(readFile(dir.file("notes.txt")), "x");
    const ToolRun missing = runTool({"export", dir.file("none.json"), "--to", "mlt", "--out", dir.file("n.mlt")});
    EXPECT_EQ(missing.exitCode, 1) << describe(missing);
    EXPECT_FALSE(fs::exists(dir.file("n.mlt")));
}

// Both the project and the output sit in the oddly named folder, so the input path and the output
// path are each put through the quoting. The name is literal: $HOME and the backquoted x must come
// out unexpanded.
TEST_F(ExportCli, KeepsEveryCharacterOfTheNamesItIsGiven) {
    if (hostsim::findProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed (Debian's ffmpeg)";
    // Quotes, $, `, and what ffmpeg's own readings split at: | : , ; [ ] \ and '%'.
    const std::string odd = dir.file("a 'b' $HOME `x` |c:d,e;[f]\\g 50%");
    fs::create_directories(odd);
    ASSERT_TRUE(fs::copy_file(project, odd + "/p $1.json"));
    // [###] stands for the frame number in three digits, so two frames give "f 5% 000.png" and "f
    // 5% 001.png". The other percent sign has to survive, although ffmpeg reads % in an image
    // sequence name as the start of a number format.
    const ToolRun line = runTool({"export", odd + "/p $1.json", "--to", "ffmpeg", "--out", odd + "/f 5% [###].png"});
    ASSERT_EQ(line.exitCode, 0) << describe(line);
    // A real shell parses the printed line, so a quoting mistake shows up as a failed command or a
    // file under the wrong name.
    const ToolRun ran = runCommand({"sh", "-c", line.out}, hostEnvironment());
    ASSERT_EQ(ran.exitCode, 0) << describe(ran) << line.out;
    EXPECT_TRUE(fs::exists(odd + "/f 5% 000.png")) << line.out;
    EXPECT_TRUE(fs::exists(odd + "/f 5% 001.png")) << line.out;
    // A project of one frame goes to one file, its name taken literally.
    const ToolRun one = runTool({"new", odd + "/one.json", "--size", "8x8", "--duration", "1", "--quiet"});
    ASSERT_EQ(one.exitCode, 0) << describe(one);
    // With one frame a plain name is accepted, where the two-frame project was refused for
    // one.png.
    const ToolRun still = runTool({"export", odd + "/one.json", "--to", "ffmpeg", "--out", odd + "/still 5%.png"});
    ASSERT_EQ(still.exitCode, 0) << describe(still);
    EXPECT_EQ(runCommand({"sh", "-c", still.out}, hostEnvironment()).exitCode, 0) << still.out;
    EXPECT_TRUE(fs::exists(odd + "/still 5%.png")) << still.out;
}

// Compares raw RGBA bytes, so ffmpeg driving the plugin must give exactly the pixels render gives,
// in the same order and with no header between frames.
TEST_F(ExportCli, StreamsWhatRenderStreamsAndEncodesVideo) {
    if (hostsim::findProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed (Debian's ffmpeg)";
    const ToolRun set = runTool({"set", project, "Additional Lines=3", "Line Width=2", "--quiet"});
    ASSERT_EQ(set.exitCode, 0) << describe(set);
    const ToolRun line = runTool({"export", project, "--to", "ffmpeg", "--out", "-"});
    ASSERT_EQ(line.exitCode, 0) << describe(line);
    const ToolRun streamed = runCommand({"sh", "-c", line.out}, hostEnvironment());
    const ToolRun rendered =
        runTool({"render", project, "--frames", "0-1", "--out", "-", "--format", "rgba", "--jobs", "1", "--quiet"});
    ASSERT_EQ(streamed.exitCode, 0) << describe(streamed);
    ASSERT_EQ(rendered.exitCode, 0) << describe(rendered);
    EXPECT_EQ(streamed.out.size(), 20u * 12 * 4 * 2);
    // Compared inside EXPECT_TRUE so that a mismatch does not print the binary frames.
    EXPECT_TRUE(streamed.out == rendered.out) << "ffmpeg's raw frames differ from render's";

    const ToolRun video = runTool({"export", project, "--to", "ffmpeg", "--out", dir.file("v.mp4"), "-y"});
    ASSERT_EQ(video.exitCode, 0) << describe(video);
    const ToolRun encoded = runCommand({"sh", "-c", video.out}, hostEnvironment());
    ASSERT_EQ(encoded.exitCode, 0) << describe(encoded);
    // -count_frames makes ffprobe decode the stream and count, not trust the container's header.
    // csv=p=0 drops the section name, leaving just the number and a newline.
    const ToolRun frames = runCommand({"ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                                       "stream=nb_read_frames", "-of", "csv=p=0", dir.file("v.mp4")});
    EXPECT_EQ(frames.out, "2\n") << describe(frames);
}

// Each video kind decodes to the frames render's video of the same kind decodes to: .mp4 keeps no
// alpha, so the frame goes over black by render's rounding, and .gif's palette needs the source to
// end (an endless one made ffmpeg buffer frames until memory ran out).
TEST_F(ExportCli, EncodesEachVideoAsRenderEncodesIt) {
    if (hostsim::findProgram("ffmpeg").empty()) GTEST_SKIP() << "ffmpeg is not installed (Debian's ffmpeg)";
    const ToolRun set = runTool({"set", project, "Mode=Arc", "Additional Lines=3", "Line Width=3", "Opacity=60", "--quiet"});
    ASSERT_EQ(set.exitCode, 0) << describe(set);
    // Passthrough keeps the frames as they were decoded, with none repeated or dropped to suit a
    // frame rate, so the byte count shows how many the file really holds.
    auto decoded = [](const std::string& video) {
        return runCommand({"ffmpeg", "-v", "error", "-i", video, "-fps_mode", "passthrough", "-f", "rawvideo", "-pix_fmt", "rgba", "-"});
    };
    for (const char* kind : {".mp4", ".mov", ".webm", ".gif"}) {
        SCOPED_TRACE(kind);
        const std::string ours = dir.file(std::string("export") + kind), theirs = dir.file(std::string("render") + kind);
        const ToolRun line = runTool({"export", project, "--to", "ffmpeg", "--out", ours});
        ASSERT_EQ(line.exitCode, 0) << describe(line);
        const ToolRun encoded = runCommand({"sh", "-c", line.out}, hostEnvironment());
        ASSERT_EQ(encoded.exitCode, 0) << describe(encoded);
        const ToolRun rendered = runTool({"render", project, "--out", theirs, "--quiet"});
        ASSERT_EQ(rendered.exitCode, 0) << describe(rendered);
        // Both files go through the same decoder, so loss from the codec is no difference as long
        // as both were encoded alike. The pixels are compared and not the files, whose bytes may
        // differ in metadata.
        const ToolRun a = decoded(ours), b = decoded(theirs);
        ASSERT_EQ(a.exitCode, 0) << describe(a);
        // Also keeps two empty decodes from passing as equal.
        EXPECT_EQ(a.out.size(), 20u * 12 * 4 * 2);
        EXPECT_TRUE(a.out == b.out) << "the export's decoded frames differ from render's";
    }
}

// The & and angle brackets in the name are markup characters in XML, yet the message must show the
// path unchanged.
TEST_F(ExportCli, WritesTheMltDocumentWholeAndReplacesOnlyWhenAllowed) {
    const std::string doc = dir.file("p & <q>.mlt");
    const ToolRun first = runTool({"export", project, "--to", "mlt", "--out", doc});
    ASSERT_EQ(first.exitCode, 0) << describe(first);
    EXPECT_NE(first.out.find("wrote " + doc), std::string::npos) << first.out;
    const std::string text = readFile(doc);
    EXPECT_NE(text.find("<property name=\"mlt_service\">frei0r.spanlet</property>"), std::string::npos) << text;
    // The document has to name the project by its absolute path, so that it does not depend on the
    // folder melt is started from.
    EXPECT_NE(text.find("<property name=\"project\">" + fs::absolute(project).string() + "</property>"), std::string::npos);
    // The two searches agree only when both find nothing. In name="threads" the quoted form starts
    // one character earlier, so the positions would differ.
    EXPECT_EQ(text.find("threads"), text.find("\"threads\""));  // no threads property: melt would slice frames
    // The document exists by now: -n must fail and leave its text as it was, while the same export
    // without -n may replace it.
    EXPECT_EQ(runTool({"export", project, "--to", "mlt", "--out", doc, "-n"}).exitCode, 1);
    EXPECT_EQ(readFile(doc), text);
    EXPECT_EQ(runTool({"export", project, "--to", "mlt", "--out", doc}).exitCode, 0);
    // Nothing is left beside it: the file layer writes through a temporary it renames.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 2);
}

}  // namespace

}  // namespace frei0r::test
