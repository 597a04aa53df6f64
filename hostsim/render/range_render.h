// Rendering a list of frames into a sequence, a video or a raw stream, in one or more processes.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "host/host.h"
#include "files/png_io.h"
#include "render/frame_render.h"
#include "render/overwrite.h"
#include "render/video_out.h"
#include "project/frame_list.h"
#include "support/signals.h"

namespace hostsim::cli {

enum class RangeOutput { Sequence, Video, Stream };

// How a render went so far: frames rendered now and frames left as they were (already there,
// or claimed by another process).
struct FrameCounts {
    std::size_t rendered = 0;
    std::size_t skipped = 0;
    std::size_t total = 0;  // the frames asked for
};

enum class StreamFormat { Rgba, Bgra };

struct RangeJob {
    FrameList frames;
    RangeOutput output = RangeOutput::Sequence;
    std::string out;                              // the pattern, file or video as given
    std::function<std::string(int)> pathOf;       // Sequence: the file of a frame
    // Sequence: throws Error when a frame's file must not be written (it is the project, the
    // input); looked at before the frame is written. None: every file may be.
    std::function<void(int frame, const std::string& path)> checkPath;
    VideoKind video = VideoKind::Mp4;             // Video
    VideoOptions videoOptions;                    // Video: --crf, --preset, --loop
    StreamFormat stream = StreamFormat::Rgba;     // Stream
    PngCompression compression = PngCompression::Fast;  // Sequence
    bool skipExisting = false;
    double claimTimeoutSeconds = 600;
    int jobs = 1;
    bool json = false, hash = false, quiet = false;
    FrameRate rate;
    int width = 0, height = 0;  // the frame's
    ExistingOutputs replaced;  // what the job's files replace, for the report to say
    int progressFd = -1;       // a line "DONE TOTAL" goes here after each frame, for a program following it
    // When the command began: the summary's wall time counts from it.
    std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
};

// What renderRange throws when a stop ended it: how far it got.
struct RangeStopped : Stopped {
    RangeStopped(const std::string& what, const FrameCounts& counts) : Stopped(what), counts(counts) {}
    FrameCounts counts;
};

// Renders one frame of the open project; throws Error with the module's error or leftovers.
using FrameRenderer = std::function<World(int frame)>;

// Renders the job with the host already set up: in this process when jobs is 1, else in jobs
// worker processes forked from it (each renders every jobs-th frame; the module is never called
// from two threads). Prints the report (--json, --hash or a summary). Throws Error on the first
// failure after every worker stopped (finished frames stay, no partial, temporary or claim file
// is left), RangeStopped when a signal stopped it.
void renderRange(const RangeJob& job, const FrameRenderer& render);

// "600", "600s", "10m", "1h": seconds, above 0. Throws Error naming the text.
double parseClaimTimeout(const std::string& text);

}  // namespace hostsim::cli
