// The preview server's parts without HTTP: the session's changes (all or nothing, saved), its
// frames (the pixels render writes, drawn over a background when asked, cached per state), and
// the checks on who may talk to it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <array>
#include <filesystem>
#include <set>
#include <thread>

#include "serve/frame_spans.h"
#include "files/png_io.h"
#include "serve/preview_session.h"
#include "serve/in_flight.h"
#include "serve/security.h"
#include "support.h"

namespace hostsim {
namespace {

using test::runTool;

// Exercises the preview session directly and holds it against the command line tool: both work on
// the same project file, so their pixels and JSON must agree. The helpers here unpack the span and
// run formats independently of the encoders, turning served bytes back into whole RGBA frames.
// Session tests start from a fresh project and follow version, undo steps, cache and file through
// changes, refusals and writes by others. The remaining tests need no project: hand-made rows for
// the encoders, then request parsing, host, origin and token checks, the rate limit and the
// orderly stop.
Image decode(const std::vector<std::uint8_t>& png, const test::ScratchDir& dir) {
    const std::string path = dir.file("frame.png");
    test::writeFile(path, std::string(png.begin(), png.end()));
    return readPng(path);
}

// Little-endian: bytes 09 08 07 FF give 0xFF070809. at() throws past the end, so a buffer cut
// short fails the test instead of being read beyond its end.
std::uint32_t read32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return std::uint32_t(b.at(at)) | std::uint32_t(b.at(at + 1)) << 8 | std::uint32_t(b.at(at + 2)) << 16 |
           std::uint32_t(b.at(at + 3)) << 24;
}

// The frame the spans stand for: transparent black but where a span puts its pixels.
std::vector<std::uint8_t> expandSpans(const std::vector<std::uint8_t>& b, int width, int height) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 0);
    const std::uint32_t count = read32(b, 0);
    // The layout is a count, then a pair (first pixel, length) for each span, then the pixels of
    // the spans back to back. With two spans the pixels start at byte 4 + 8 * 2 = 20.
    std::size_t pixels = 4 + 8 * std::size_t(count);
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t first = read32(b, 4 + 8 * i), length = read32(b, 8 + 8 * i);
        // first counts pixels over the whole frame, so the remainder is the column. At width 6,
        // first 5 with length 1 reaches 6 and fits; length 2 would run into the next row.
        EXPECT_LE(first % width + length, std::uint32_t(width)) << "span " << i << " stays in its row";
        for (std::uint32_t k = 0; k < 4 * length; ++k) rgba.at(4 * std::size_t(first) + k) = b.at(pixels++);
    }
    EXPECT_EQ(pixels, b.size()) << "nothing after the spans' pixels";
    return rgba;
}

// The frame the runs stand for: as expandSpans, the spans' pixels taken from their packets.
std::vector<std::uint8_t> expandRuns(const std::vector<std::uint8_t>& b, int width, int height) {
    std::vector<std::uint8_t> rgba(std::size_t(width) * height * 4, 0);
    const std::uint32_t count = read32(b, 0);
    std::size_t at = 4 + 8 * std::size_t(count);
    // After the span table comes one more word, the size of all packets in 32-bit words, so the
    // end can be checked apart from the spans' lengths.
    const std::uint32_t words = read32(b, at);
    at += 4;
    const std::size_t end = at + 4 * std::size_t(words);
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t pixel = read32(b, 4 + 8 * i);
        std::uint32_t left = read32(b, 8 + 8 * i);
        while (left > 0) {
            const std::uint32_t header = read32(b, at);
            // The low bit marks a repeat and the other bits count pixels: 13 is six copies of the
            // one pixel that follows, 4 is two pixels stored one by one.
            const std::uint32_t n = header >> 1;
            at += 4;
            EXPECT_TRUE(n > 0 && n <= left) << "a packet stays inside its span";
            // EXPECT_TRUE does not stop the function. Without this return a zero count would loop
            // forever, and a count above left would wrap the unsigned remainder.
            if (n == 0 || n > left) return rgba;
            for (std::uint32_t k = 0; k < n; ++k, ++pixel) {
                const std::size_t from = (header & 1) ? at : at + 4 * std::size_t(k);
                std::copy(b.begin() + from, b.begin() + from + 4, rgba.begin() + 4 * std::size_t(pixel));
            }
            // A repeat stores four bytes whatever its count; a literal packet stores four for each
            // pixel.
            at += (header & 1) ? 4 : 4 * std::size_t(n);
            left -= n;
        }
    }
    EXPECT_EQ(at, end) << "the packets end with the spans";
    EXPECT_EQ(end, b.size()) << "nothing after the packets";
    return rgba;
}

// dir must stay declared before file: members are initialised in that order, and file's path is
// taken from dir.
struct SessionFixture : ::testing::Test {
    test::ScratchDir dir;
    std::string file = dir.file("p.json");
    // A failed ASSERT in SetUp keeps the test body from running, so no session opens a project
    // that was not made.
    void SetUp() override { ASSERT_EQ(runTool({"new", file}).exitCode, 0); }
};

using PreviewSessionTest = SessionFixture;

TEST_F(PreviewSessionTest, FramesHaveTheRenderCommandsPixels) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    // The change is saved to the project file, which is how the render commands below come to draw
    // the same state.
    session.set({"Style/Mode=Arc", "End=1500,200", "Style/Line Width=30"});
    for (auto [resolution, downsample] : {std::pair{"full", "1/1"}, std::pair{"half", "1/2"}, std::pair{"quarter", "1/4"}}) {
        SCOPED_TRACE(resolution);
        const Frame f = session.frame({parseResolution(resolution), {}});
        const std::string out = dir.file(std::string(resolution) + ".png");
        ASSERT_EQ(runTool({"render", file, "--downsample", downsample, "--out", out}).exitCode, 0);
        const Image cli = readPng(out), served = decode(*f.bytes, dir);
        EXPECT_EQ(served.width, cli.width);
        EXPECT_EQ(served.height, cli.height);
        EXPECT_TRUE(served.rgba == cli.rgba);
        // The raw format is compared with the whole pixel buffer, so it can carry no header and no
        // row padding.
        const Frame raw = session.frame({parseResolution(resolution), {}, FrameFormat::Rgba});
        EXPECT_TRUE(*raw.bytes == cli.rgba) << "raw bytes";
        const Frame spans = session.frame({parseResolution(resolution), {}, FrameFormat::Spans});
        EXPECT_TRUE(expandSpans(*spans.bytes, cli.width, cli.height) == cli.rgba) << "the page's spans";
        EXPECT_LT(spans.bytes->size(), raw.bytes->size() / 4) << "a line over transparency is mostly nothing";
    }
}

TEST_F(PreviewSessionTest, AKeyedFrameIsTheRangeRendersFrame) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    // Keys of 2 at frame 0 and 60 at frame 30 put frame 15 halfway: 2 + 58 * 15 / 30 = 31, the
    // value expected further down.
    session.key({"Style/Line Width@0=2", "Style/Line Width@30=60"});
    const std::string out = dir.file("f15.png");
    ASSERT_EQ(runTool({"render", file, "--frames", "15", "--out", out}).exitCode, 0);
    const Frame at15 = session.frame({parseResolution("full"), {}, FrameFormat::Rgba, session.frameAt("15")});
    EXPECT_TRUE(*at15.bytes == readPng(out).rgba);
    const Frame at0 = session.frame({parseResolution("full"), {}, FrameFormat::Rgba, 0});
    EXPECT_FALSE(*at0.bytes == *at15.bytes) << "the width is animated";
    // Stays null if the path is not listed, and null does not equal 31.0, so a missing control
    // fails the test.
    nlohmann::json width;
    const nlohmann::json values = session.values(15);
    for (const auto& v : values["values"]) {
        if (v["path"] == "Style/Line Width") width = v["value"];
    }
    EXPECT_EQ(width, 31.0);
    EXPECT_THROW(session.frameAt("100000"), Error);
    // Without a frame given, both keys of the control go, as the empty list shows. Index 5 in
    // controls is Style/Line Width, here and in later tests.
    session.unkey("Style/Line Width", std::nullopt);
    EXPECT_TRUE(session.state()["controls"][5]["keys"].empty());
}

TEST_F(PreviewSessionTest, ARefusedChangeLeavesStateFileAndVersionAlone) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    const std::string saved = test::readFile(file);
    const nlohmann::json before = session.state();
    // The first assignment is fine and already applied when the second fails: both are undone.
    try {
        session.set({"Style/Mode=Arc", "Style/Curvature=5000"});
        FAIL() << "an out-of-range curvature was taken";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Style/Curvature: 5000 is outside the valid range 0 to 100");
    }
    EXPECT_THROW(session.press("Nothing"), Error);
    // Also shows that the refused set left no undo step behind, since there is nothing to undo.
    EXPECT_THROW(session.undo(), Error);
    EXPECT_THROW(session.move("1", 10, 10), Error);
    // Compared after all four refusals, so a trace left by one of them in the state, the file or
    // the version shows here.
    EXPECT_EQ(session.state(), before);
    EXPECT_EQ(test::readFile(file), saved);
    EXPECT_EQ(session.version(), 0u);
}

TEST_F(PreviewSessionTest, AChangeThatCannotBeSavedIsNotKept) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    const nlohmann::json before = session.state();
    const std::string saved = test::readFile(file);
    // A file size limit below the project's makes the save's write fail, even for root.
    struct rlimit old;
    getrlimit(RLIMIT_FSIZE, &old);
    // Writing past the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets
    // the write fail with an error that the session can report.
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard limit stays, so the process may raise the soft one
    // again without privileges.
    small.rlim_cur = 1000;
    setrlimit(RLIMIT_FSIZE, &small);
    EXPECT_THROW(session.set({"Style/Line Width=20"}), SaveFailed);
    // The limit holds for the whole process, so it is lifted before anything else is written.
    // EXPECT_THROW carries on after a failure, so this line is reached either way.
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    EXPECT_EQ(session.state(), before);
    EXPECT_EQ(session.version(), 0u);
    EXPECT_EQ(test::readFile(file), saved);
    // The same change succeeds once writing works, so a failed save does not leave the session
    // stuck.
    EXPECT_NO_THROW(session.set({"Style/Line Width=20"}));
}

// A change made on what the page showed before another program wrote the file is refused, and
// the session takes the file as it is now, so the page shows the other program's change.
TEST_F(PreviewSessionTest, AFileChangedByAnotherCommandIsNotOverwritten) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    // The session has already loaded the project, so this write makes its copy out of date.
    ASSERT_EQ(runTool({"set", file, "Style/Line Width=44"}).exitCode, 0);
    const std::string theirs = test::readFile(file);
    EXPECT_THROW(session.set({"Style/Line Width=20"}), FileChanged);
    EXPECT_EQ(session.state(), nlohmann::json::parse(runTool({"show", "--json", file}).out));
    EXPECT_EQ(test::readFile(file), theirs);
    // The refused change does not count, but taking in the other program's file does, so the
    // version goes from 0 to 1.
    EXPECT_EQ(session.version(), 1u);
}

// What the page asks every second: a file changed on disk is taken at once; one that cannot be
// read is said so, every change is refused until it can be, and the user may write the page's
// project over it.
TEST_F(PreviewSessionTest, ChangesOnDiskAreTakenOrReported) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    EXPECT_EQ(session.checkDisk()["disk"]["state"], "same");
    ASSERT_EQ(runTool({"set", file, "Style/Line Width=44"}).exitCode, 0);
    const nlohmann::json seen = session.checkDisk();
    // loads counts how often the session took the file from disk, which lets a page notice a
    // change it did not make itself.
    EXPECT_EQ(seen["disk"], nlohmann::json({{"state", "same"}, {"loads", 1}}));
    EXPECT_EQ(seen["version"], 1);
    EXPECT_EQ(session.state()["controls"][5]["value"], 44.0);

    test::writeFile(file, "{ not a project");
    nlohmann::json broken = session.checkDisk();
    EXPECT_EQ(broken["disk"]["state"], "unreadable");
    EXPECT_NE(broken["disk"]["message"].get<std::string>().find("p.json"), std::string::npos) << broken;
    // Saving now would destroy what is on disk, so the change is refused and the unreadable text
    // stays as it is.
    EXPECT_THROW(session.set({"Style/Line Width=20"}), FileChanged);
    EXPECT_EQ(test::readFile(file), "{ not a project");
    // Writes the project the session still holds from its last good load, which is why the width
    // read back is 44 and not 20.
    session.saveOverDisk();
    EXPECT_EQ(session.checkDisk()["disk"]["state"], "same");
    EXPECT_EQ(nlohmann::json::parse(runTool({"show", "--json", file}).out)["controls"][5]["value"], 44.0);
}

// Every change in the page is one undo step, a gesture's changes one together; undo and redo go
// back and forth through them, each saved; a new change ends what redo could bring back.
TEST_F(PreviewSessionTest, ChangesAreUndoStepsAndAGestureIsOne) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    // The third argument names the gesture. These four calls share "drag 1" and become one step
    // from 10 to 14; "drag 2" starts a step of its own although it changes the same control.
    for (int width : {11, 12, 13, 14}) session.set({"Style/Line Width=" + std::to_string(width)}, std::nullopt, "drag 1");
    session.set({"Style/Line Width=30"}, std::nullopt, "drag 2");
    session.set({"Style/Mode=Arc"});
    auto width = [&] { return session.state()["controls"][5]["value"].get<double>(); };
    // Oldest first: the two drags, then the mode. undo takes from the end of this list.
    EXPECT_EQ(session.state()["undo"], nlohmann::json::array({"Change Line Width", "Change Line Width", "Change Mode"}));
    EXPECT_EQ(session.undo()["notes"], nlohmann::json::array({"undid \"Change Mode\""}));
    session.undo();
    EXPECT_EQ(width(), 14);
    // Undoes the whole of "drag 1": the width goes from 14 to the project's initial 10, not to 13.
    session.undo();
    EXPECT_EQ(width(), 10);
    EXPECT_EQ(session.state()["redo"].size(), 3u);
    // The undo and redo lists are part of the saved project, so the command line shows the same
    // ones as the session.
    EXPECT_EQ(nlohmann::json::parse(runTool({"show", "--json", file}).out), session.state());
    // Redo starts with the step undone last, which here is the first drag.
    EXPECT_EQ(session.redo()["notes"], nlohmann::json::array({"redid \"Change Line Width\""}));
    EXPECT_EQ(width(), 14);
    // A new change after an undo starts another course, so the two steps still waiting to be
    // redone are dropped.
    session.set({"Style/Line Width=2"});
    EXPECT_EQ(session.state()["redo"], nlohmann::json::array());
    EXPECT_THROW(session.redo(), Error);
}

TEST_F(PreviewSessionTest, ChangesAreSavedAndAnsweredWithWhatChanged) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    const nlohmann::json answer = session.press("Create Nulls");
    EXPECT_EQ(session.version(), 1u);
    // An answer is the full state plus "changes" and "notes", which describe this one call and are
    // not saved. Without them it must equal what the file holds.
    nlohmann::json state = answer;
    state.erase("changes");
    state.erase("notes");
    EXPECT_EQ(state, nlohmann::json::parse(runTool({"show", "--json", file}).out));
    EXPECT_EQ(answer["undo"], nlohmann::json::array({"Tie Nulls"}));
    EXPECT_NE(answer["changes"].dump().find("added layer"), std::string::npos);

    // The nulls drive Start and End: the values handed to the module follow a moved null.
    session.move("Solid 1_Spanlet_End", 100, 50);
    nlohmann::json handed;
    const nlohmann::json values = session.values();
    for (const auto& v : values["values"]) {
        if (v["path"] == "End") handed = v["value"];
    }
    EXPECT_EQ(handed, nlohmann::json::array({100.0, 50.0}));
    EXPECT_EQ(session.undo()["notes"], nlohmann::json::array({"undid \"Move Solid 1_Spanlet_End\""}));
    EXPECT_EQ(session.undo()["notes"], nlohmann::json::array({"undid \"Tie Nulls\""}));
    // Undoing "Tie Nulls" takes the added layers away again, leaving the one the project began
    // with.
    EXPECT_EQ(session.state()["layers"].size(), 1u);
}

TEST_F(PreviewSessionTest, FramesAreCachedUntilTheStateChanges) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    const FrameRequest half{parseResolution("half"), {}};
    EXPECT_FALSE(session.frame(half).cached);
    const Frame again = session.frame(half);
    EXPECT_TRUE(again.cached);
    EXPECT_EQ(again.version, 0u);
    // The background is part of what a cached frame is looked up by, so the same resolution over a
    // checker is drawn anew.
    EXPECT_FALSE(session.frame({parseResolution("half"), parseBackground("checker")}).cached);
    // Raises the version to 1, after which the frame cached for version 0 must not be served for
    // the same request.
    session.set({"Style/Line Width=20"});
    const Frame changed = session.frame(half);
    EXPECT_FALSE(changed.cached);
    EXPECT_EQ(changed.version, 1u);
}

TEST_F(PreviewSessionTest, BackgroundsAreDrawnUnderTheFrame) {
    PreviewSession session(SPANLET_MODULE_PATH, file);
    const FrameRequest plain{parseResolution("quarter"), {}};
    const Image bare = decode(*session.frame(plain).bytes, dir);
    auto at = [](const Image& image, int x, int y) {
        const std::uint8_t* p = image.rgba.data() + (std::size_t(y) * image.width + x) * 4;
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    // The checks on (0, 0) below need an empty pixel, where the background shows unmixed, so the
    // test stops if the corner is covered.
    ASSERT_EQ(at(bare, 0, 0), (std::vector<int>{0, 0, 0, 0})) << "the corner is empty";
    const Image checker = decode(*session.frame({plain.downsample, parseBackground("checker")}).bytes, dir);
    EXPECT_EQ(at(checker, 0, 0), (std::vector<int>{255, 255, 255, 255}));
    // One square to the right the colour changes, and one further down it is white again, which
    // tells a checker from stripes.
    EXPECT_EQ(at(checker, kCheckerSquare, 0), (std::vector<int>{204, 204, 204, 255}));
    EXPECT_EQ(at(checker, kCheckerSquare, kCheckerSquare), (std::vector<int>{255, 255, 255, 255}));
    const Image dark = decode(*session.frame({plain.downsample, parseBackground("#203040")}).bytes, dir);
    EXPECT_EQ(at(dark, 0, 0), (std::vector<int>{0x20, 0x30, 0x40, 255}));
    // Where the line is opaque the background does not show.
    for (int i = 0; i < bare.width * bare.height; ++i) {
        // The first fully opaque pixel is enough; its colour must be the same with and without the
        // background.
        if (bare.rgba[i * 4 + 3] == 255) {
            EXPECT_TRUE(std::equal(bare.rgba.begin() + i * 4, bare.rgba.begin() + i * 4 + 3, dark.rgba.begin() + i * 4));
            break;
        }
    }
}

// Hand-made rows of six pixels, as R, G, B, A, in both byte orders the encoder reads.
TEST(FrameSpans, OnlyWhatIsNotTransparentBlackAndEveryByteOfIt) {
    using Px = std::array<std::uint8_t, 4>;  // R, G, B, A
    // ghost has colour but zero alpha and must be kept: only pixels with all four bytes zero are
    // left out.
    const Px o{0, 0, 0, 0}, a{9, 8, 7, 255}, ghost{5, 0, 0, 0}, b{1, 2, 3, 4};
    struct Case {
        const char* name;
        std::vector<std::vector<Px>> rows;
        // A new span costs 8 bytes in the table, as much as two pixels. A gap of two is therefore
        // stored within the span, while a gap of three saves 4 bytes by splitting it.
        std::vector<std::uint32_t> spans;  // first, length
    };
    const std::vector<Case> cases = {
        {"all transparent", {{o, o, o, o, o, o}, {o, o, o, o, o, o}}, {}},
        {"a gap of three ends a span", {{o, a, o, o, o, b}}, {1, 1, 5, 1}},
        {"a gap of two stays inside it", {{a, o, o, b, o, o}}, {0, 4}},
        {"colour under zero alpha is kept", {{o, o, ghost, o, o, o}}, {2, 1}},
        {"spans never cross rows", {{o, o, o, o, o, a}, {b, o, o, o, o, o}}, {5, 1, 6, 1}},
        {"a full row", {{a, b, a, b, a, b}}, {0, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int width = 6, height = int(c.rows.size());
        Image image{width, height, {}};
        std::vector<std::uint8_t> argb;  // with two bytes of padding after each row
        for (const auto& row : c.rows) {
            for (const Px& p : row) {
                image.rgba.insert(image.rgba.end(), p.begin(), p.end());
                argb.insert(argb.end(), {p[3], p[0], p[1], p[2]});
            }
            // The padding is not zero, so an encoder that took a row for width * 4 bytes instead
            // of the given 26 would put it in the output or shift the next row.
            argb.insert(argb.end(), {0xA5, 0xA5});
        }
        std::vector<std::uint8_t> expected;
        auto put = [&](std::uint32_t v) {
            for (int shift = 0; shift < 32; shift += 8) expected.push_back(std::uint8_t(v >> shift));
        };
        put(std::uint32_t(c.spans.size() / 2));
        for (std::uint32_t v : c.spans) put(v);
        for (std::size_t i = 0; i < c.spans.size(); i += 2) {
            // The pixels are expected as R, G, B, A whichever order the encoder reads, so one
            // expected buffer serves both.
            for (std::uint32_t k = 0; k < 4 * c.spans[i + 1]; ++k) expected.push_back(image.rgba[4 * c.spans[i] + k]);
        }
        EXPECT_EQ(spansBytes(rowsOf(image)), expected) << "RGBA";
        EXPECT_EQ(spansBytes(PixelRows{argb.data(), width * 4 + 2, width, height, PixelOrder::Argb}), expected) << "ARGB";
        EXPECT_EQ(expandSpans(expected, width, height), image.rgba);
        // The same spans run-length coded give back every byte too, from either order.
        const std::vector<std::uint8_t> runs = runsBytes(rowsOf(image));
        EXPECT_EQ(runsBytes(PixelRows{argb.data(), width * 4 + 2, width, height, PixelOrder::Argb}), runs) << "ARGB";
        // The table is 4 bytes per number in spans, after the 4-byte count: for {1, 1, 5, 1} it
        // ends at 4 + 8 * 4 / 2 = 20. Up to there both formats are identical.
        EXPECT_EQ(std::vector<std::uint8_t>(runs.begin(), runs.begin() + 4 + 8 * c.spans.size() / 2),
                  std::vector<std::uint8_t>(expected.begin(), expected.begin() + 4 + 8 * c.spans.size() / 2))
            << "the same spans";
        EXPECT_EQ(expandRuns(runs, width, height), image.rgba);
    }
}

// Three or more equal pixels in a span are one pixel and a count; shorter stretches go as they are.
TEST(FrameRuns, RepeatsFromThreeOnLiteralsBetween) {
    using Px = std::array<std::uint8_t, 4>;
    const Px a{9, 8, 7, 255}, b{1, 2, 3, 4};
    const std::uint32_t A = 0xFF070809, B = 0x04030201;  // R in the lowest byte
    struct Case {
        const char* name;
        std::vector<Px> row;
        // Each packet is a header, count << 1 with the low bit set for a repeat, and then its
        // pixels. Two equal pixels as a repeat take two words, no fewer than the pixels
        // themselves, so repeats begin at three.
        std::vector<std::uint32_t> packets;
    } cases[] = {
        {"one colour", {a, a, a, a, a, a, a, a}, {8 << 1 | 1, A}},
        {"a run, then two alike", {a, a, a, a, a, a, b, b}, {6 << 1 | 1, A, 2 << 1, B, B}},
        {"two alike are no run", {a, a, b, a, b, b, a, b}, {8 << 1, A, A, B, A, B, B, A, B}},
        {"a run between literals", {b, a, a, a, b, a, b, a}, {1 << 1, B, 3 << 1 | 1, A, 4 << 1, B, A, B, A}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Image image{int(c.row.size()), 1, {}};
        for (const Px& p : c.row) image.rgba.insert(image.rgba.end(), p.begin(), p.end());
        const std::vector<std::uint8_t> runs = runsBytes(rowsOf(image));
        std::vector<std::uint32_t> words;
        for (std::size_t at = 0; at < runs.size(); at += 4) words.push_back(read32(runs, at));
        // The row has no transparent pixel, so it is one span from pixel 0. For the second case
        // the words begin 1, 0, 8, 5: one span, its start, its length and five packet words.
        std::vector<std::uint32_t> expected{1, 0, std::uint32_t(c.row.size()), std::uint32_t(c.packets.size())};
        expected.insert(expected.end(), c.packets.begin(), c.packets.end());
        EXPECT_EQ(words, expected);
    }
}

TEST(PreviewRequest, ResolutionsAndBackgrounds) {
    EXPECT_EQ(parseResolution("full").den, 1u);
    EXPECT_EQ(parseResolution("third").den, 3u);
    // Names are case-sensitive, and the "1/2" that the render command takes is not accepted here.
    for (const char* bad : {"", "Full", "1/2", "eighth"}) EXPECT_THROW(parseResolution(bad), Error) << bad;
    EXPECT_EQ(parseBackground("").kind, FrameBackground::Kind::None);
    // The leading # may be left out and hex digits may be of either case, but there must be
    // exactly six, as the refused list below shows.
    const FrameBackground c = parseBackground("fF8000");
    EXPECT_EQ(c.kind, FrameBackground::Kind::Color);
    EXPECT_EQ(c.color.red, 0xFF);
    EXPECT_EQ(c.color.green, 0x80);
    EXPECT_EQ(c.color.blue, 0x00);
    for (const char* bad : {"#12345", "1234567", "red", "#12345g", "url(x)"}) EXPECT_THROW(parseBackground(bad), Error) << bad;
    EXPECT_EQ(parseFrameFormat(""), FrameFormat::Png);
    EXPECT_EQ(parseFrameFormat("spans"), FrameFormat::Spans);
    for (const char* bad : {"PNG", "jpeg", "span"}) EXPECT_THROW(parseFrameFormat(bad), Error) << bad;
}

TEST(PreviewSecurity, HostHeaders) {
    // Four ways to listen: loopback, every interface, one particular address, and port 80, the one
    // port a browser leaves out of the Host header.
    const serve::ListenAddress loopback{"127.0.0.1", 8080}, any{"0.0.0.0", 8080}, one{"192.0.2.7", 8080},
        web{"127.0.0.1", 80};
    struct Case {
        const char* host;
        // A reference is enough because the addresses above outlive the table.
        const serve::ListenAddress& listen;
        bool allowed;
    };
    const Case cases[] = {
        {"127.0.0.1:8080", loopback, true},
        {"localhost:8080", loopback, true},
        {"LocalHost:8080", loopback, true},
        {"[::1]:8080", loopback, true},
        {"127.0.0.1", loopback, false},        // a browser names the port unless it is 80
        {"127.0.0.1:80", loopback, false},
        {"localhost", web, true},
        {"evil.example:8080", loopback, false},  // a name that can be rebound to 127.0.0.1
        {"127.0.0.1.evil.example:8080", loopback, false},
        {"localhost.:8080", loopback, false},
        {"192.0.2.7:8080", loopback, false},
        {"", loopback, false},
        {"[::1", loopback, false},
        {"[::1]x8080", loopback, false},
        {"localhost:8080:8080", loopback, false},
        {"192.0.2.7:8080", one, true},
        {"192.0.2.8:8080", one, false},
        {"192.0.2.8:8080", any, true},  // an address is no name to rebind
        {"[2001:db8::1]:8080", any, true},
        {"evil.example:8080", any, false},
        {"192.0.2.8:9", any, false},
    };
    for (const Case& c : cases) EXPECT_EQ(serve::hostAllowed(c.host, c.listen), c.allowed) << c.host;
}

TEST(PreviewSecurity, OriginsTokensAndUrls) {
    EXPECT_TRUE(serve::originAllowed("http://127.0.0.1:8080", "127.0.0.1:8080"));
    EXPECT_TRUE(serve::originAllowed("http://localhost:8080", "LOCALHOST:8080"));
    for (const char* bad : {"https://127.0.0.1:8080", "http://127.0.0.1:8081", "http://evil.example", "null", ""}) {
        EXPECT_FALSE(serve::originAllowed(bad, "127.0.0.1:8080")) << bad;
    }
    // Both sides are empty after the scheme and would compare equal, yet an empty host must never
    // match.
    EXPECT_FALSE(serve::originAllowed("http://", ""));

    const std::string token = serve::makeToken();
    EXPECT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_NE(serve::makeToken(), token);
    EXPECT_TRUE(serve::sameSecret(token, token));
    std::string last = token;
    // Changes the last digit only, and to another one whatever it was, so a comparison that stops
    // early would wrongly accept it. The other candidates differ in length: 31, 33 and 0
    // characters.
    last.back() = last.back() == 'a' ? 'b' : 'a';
    for (const std::string& bad : {last, token.substr(0, 31), token + "0", std::string()}) {
        EXPECT_FALSE(serve::sameSecret(bad, token)) << bad;
    }

    EXPECT_EQ(serve::serverUrl({"127.0.0.1", 5}, "t"), "http://127.0.0.1:5/?token=t");
    // An IPv6 address needs brackets in a URL, or its colons would run into the port.
    EXPECT_EQ(serve::serverUrl({"::1", 5}, "t"), "http://[::1]:5/?token=t");
    EXPECT_EQ(serve::serverUrl({"0.0.0.0", 5}, "t"), "http://127.0.0.1:5/?token=t");
}

TEST(PreviewSecurity, RateLimitLetsABurstThroughThenRefuses) {
    serve::RateLimit limit(1, 5);  // one a second: none comes back within the test
    int taken = 0;
    // Adds one for each request let through: the burst of 5 passes and the other 15 are refused.
    for (int i = 0; i < 20; ++i) taken += limit.take();
    EXPECT_EQ(taken, 5);
}

// A stop waits for the requests begun and refuses the rest; a request that never ends holds it
// up only for the patience given.
TEST(PreviewStop, WaitsForTheRequestsBegunAndOnlySoLong) {
    using namespace std::chrono_literals;
    serve::InFlight answering;
    ASSERT_TRUE(answering.begin());
    ASSERT_TRUE(answering.begin());
    std::thread finishing([&] {
        std::this_thread::sleep_for(50ms);
        answering.end();
        answering.end();
    });
    // close blocks until both requests have ended, about 50 ms, and then returns true. The 10
    // seconds are only an upper bound, so a slow machine does not fail the test.
    EXPECT_TRUE(answering.close(10s));
    // A thread must be joined before its object is destroyed, or the program is terminated; it
    // also uses answering until it ends.
    finishing.join();
    EXPECT_FALSE(answering.begin());

    serve::InFlight stuck;
    ASSERT_TRUE(stuck.begin());
    // end() is never called, so close gives up after 20 ms and returns false. New requests stay
    // refused even then, as the next line checks.
    EXPECT_FALSE(stuck.close(20ms));
    EXPECT_FALSE(stuck.begin());
}

}  // namespace
}  // namespace hostsim
