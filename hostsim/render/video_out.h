// Video through Debian's ffmpeg program: raw RGBA frames piped in at the composition's rate.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <sys/types.h>

#include "project/comp_time.h"
#include "files/png_io.h"
#include "render/frame_pack.h"

namespace hostsim {

namespace temp {
class Temporary;
}

// .mp4 H.264 yuv420p (no alpha; the frame over black), .mov ProRes 4444 with alpha, .webm VP9 with
// alpha, .gif with a palette made from all frames and transparency kept, .png (with --apng) an
// animated PNG.
enum class VideoKind { Mp4, Mov, Webm, Gif, Apng };

// The kind path's extension names (".png" only when apng); none for anything else.
std::optional<VideoKind> videoKindFor(const std::string& path, bool apng);
const char* videoKindName(VideoKind kind);

// What a user may choose about an encoding; what is left unset is the kind's own default.
struct VideoOptions {
    std::optional<int> crf;  // quality, lower is better: .mp4 0 to 51 (default 18), .webm 0 to 63 (30)
    std::string preset;      // .mp4: x264's speed, ultrafast to placebo (default medium)
    int plays = 0;           // .gif and animated .png: how often the animation plays, 0 for ever
};

// Throws Error when an option does not apply to kind (naming the kinds it applies to) or lies
// outside its range.
void checkVideoOptions(VideoKind kind, const VideoOptions& options);

// path's extension in lower case, with its dot (".png"); empty when it has none.
std::string extensionOf(const std::string& path);

// What follows the input in ffmpeg's arguments to encode straight RGBA frames into kind: the kind's
// filters first where it has any ("-vf" and a chain, or "-filter_complex" and a graph), then the
// encoder with its settings and the container, without the output.
std::vector<std::string> videoEncoderArguments(VideoKind kind, const VideoOptions& options = {});

// How the kind takes its frames from us: straight RGBA, or RGB over black for .mp4, which keeps no
// alpha.
PackedOrder videoFrameOrder(VideoKind kind);

// The ffmpeg arguments after the program name for frames packed as videoFrameOrder says, writing
// to output.
std::vector<std::string> ffmpegArguments(VideoKind kind, int width, int height, FrameRate rate,
                                         const std::string& output, const VideoOptions& options = {});
// The same for one chunk of a video encoded in chunks (.mp4 and .webm): the encoder limited to
// threads, the chunk in a container the join keeps exact.
std::vector<std::string> ffmpegChunkArguments(VideoKind kind, int width, int height, FrameRate rate,
                                              const std::string& output, const VideoOptions& options, int threads);
// Joining the chunks that list (ffmpeg's concat list) names into the kind's file, without
// encoding again.
std::vector<std::string> ffmpegJoinArguments(VideoKind kind, const std::string& list, const std::string& output);

// One ffmpeg run. The video goes to a scratch file and, only when ffmpeg ends well, through the
// file layer to path (writeFileSafely: links followed, a FIFO or device streamed, the system's
// reason on a failure); on every other end (an error, a stop, the destructor) ffmpeg is stopped
// and the scratch removed.
class FfmpegRun;

class VideoEncoder {
public:
    // Throws Error naming the package when ffmpeg is not on PATH, or naming the folder.
    VideoEncoder(const std::string& path, VideoKind kind, int width, int height, FrameRate rate,
                 const VideoOptions& options = {});
    ~VideoEncoder();
    VideoEncoder(const VideoEncoder&) = delete;
    VideoEncoder& operator=(const VideoEncoder&) = delete;

    // One frame packed as videoFrameOrder says. Throws Error with ffmpeg's last lines when it has
    // stopped taking frames, or on a stop.
    void write(const std::uint8_t* frame, std::size_t size);
    // The same from a straight RGBA image, whose size must be the video's.
    void write(const Image& frame);
    // Closes the input, waits for ffmpeg and renames the video into place; throws Error with
    // ffmpeg's last lines and its exit status when it failed.
    void finish();

private:
    std::string path_;
    PackedOrder order_;
    std::unique_ptr<temp::Temporary> scratch_;
    // Declared after the scratch, so ffmpeg is stopped before its file goes.
    std::unique_ptr<FfmpegRun> run_;
    int width_, height_;
};

// Where a video's scratch files go: beside the real target when that is a file or nothing yet
// (the same disk), else in the temporary folder.
std::string videoScratchFolder(const std::string& path);
// A finished video from its scratch file through the file layer to path (writeFileSafely).
void deliverVideo(const temp::Temporary& scratch, const std::string& path);

// ffmpeg's full path from PATH, or empty.
std::string findProgram(const std::string& name);

// Writes all of data to fd, going on after EINTR; throws Stopped once a stop was asked;
// throws Error with what in front on any other failure.
void writeAll(int fd, const void* data, std::size_t size, const std::string& what);

}  // namespace hostsim
