// What render was asked (its options) and what it makes of them (the output's plan), shared by
// the command's files: the options, the plan, a still and a range.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "render/background.h"
#include "render/frame_render.h"
#include "render/video_out.h"

namespace hostsim::cli {

struct RenderOptions {
    std::string file;
    std::string size;
    std::string downsample = "1/1";
    std::string scale;
    OverwritePolicy overwrite = OverwritePolicy::Default;
    bool quiet = false;
    bool json = false;
    std::string input;
    std::string compression = "fast";
    std::vector<std::string> assignments;
    std::string out;
    int repeat = 1;
    bool timing = false;
    std::size_t rowPadding = 0;
    std::string frames;
    bool framesGiven = false;  // --frames '' is a mistake, not the default range
    int every = 1;
    int jobs = 0;  // 0: one per CPU this process may use
    bool skipExisting = false;
    std::string claimTimeout = "10m";
    bool hash = false, apng = false;
    std::string format;
    std::string at;  // the still's time
    VideoOptions video;
    int crf = -1;  // -1: not given
    std::string background;
    FrameBackground behind;  // --background, read before anything is loaded
    int progressFd = -1;     // --progress-fd: "DONE TOTAL" lines for serve's page
};

// Each run's time is kept for the median: a bound keeps that list small (800 KB at most) and a
// mistyped count from running for days.
constexpr int kMaxRepeat = 100000;

// What --out, --frames and the flags ask for: a still, or a range into a sequence, a video or a
// stream. Checked before the module is loaded, so a mistake costs nothing.
struct OutputPlan {
    bool still = true;
    std::optional<VideoKind> video;
    bool pattern = false, stream = false;
};

// Throws Error for options that do not go together or an output render cannot write.
OutputPlan planOutput(const RenderOptions& o);
// Throws Error when path (what, in the message) is the project or the --input image, by identity.
void refuseOwnFiles(const RenderOptions& o, const std::string& path, const std::string& what);
// Checks the render of a frame and returns its pixels; throws Error naming the frame.
World checkedFrame(RenderResult&& result, int frame, bool range);

// --skip-existing with an output that is one file (a still, a video) which exists: says that it
// is kept and returns true; nothing is to be rendered. Called once the project and the frames
// asked for are checked, so a mistake in them is still an error.
bool keptWhole(const RenderOptions& o, bool oneFile);

// The project as the render sees it: opened, --set applied, evaluated at the still's frame.
struct OpenedRender {
    Project opened;  // before --set
    EffectInstance effect;
    int frame = 0;
    std::vector<std::string> notes;
};

// A range of frames of the open project into a sequence, a video or a stream.
void runRange(Host& host, const RenderOptions& o, const OutputPlan& plan, const RenderSettings& settings,
              PngCompression compression, std::chrono::steady_clock::time_point begin);
// The still: rendered, written to --out and reported (text, --json, --timing).
void runStill(Host& host, const RenderOptions& o, const OpenedRender& opened, RenderSettings settings,
              PngCompression compression, std::chrono::steady_clock::time_point begin);

}  // namespace hostsim::cli
