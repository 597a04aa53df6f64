// Videos through ffmpeg: the kinds, their arguments, the encoder that hands the file over whole.
#include "render/video_out.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "files/atomic_file.h"
#include "support/error.h"
#include "support/pipe_buffer.h"
#include "support/signals.h"
#include "support/spawn.h"
#include "files/temp_files.h"
#include "render/ffmpeg_run.h"

namespace hostsim {

namespace {

namespace fs = std::filesystem;

}  // namespace

std::string extensionOf(const std::string& path) {
    std::string ext = fs::path(path).extension().string();
    for (char& c : ext) c = char(std::tolower(static_cast<unsigned char>(c)));
    return ext;
}

std::optional<VideoKind> videoKindFor(const std::string& path, bool apng) {
    const std::string ext = extensionOf(path);
    if (ext == ".mp4") return VideoKind::Mp4;
    if (ext == ".mov") return VideoKind::Mov;
    if (ext == ".webm") return VideoKind::Webm;
    if (ext == ".gif") return VideoKind::Gif;
    if (ext == ".png" && apng) return VideoKind::Apng;
    return std::nullopt;
}

const char* videoKindName(VideoKind kind) {
    switch (kind) {
        case VideoKind::Mp4: return "H.264 MP4";
        case VideoKind::Mov: return "ProRes 4444 MOV";
        case VideoKind::Webm: return "VP9 WebM";
        case VideoKind::Gif: return "GIF";
        case VideoKind::Apng: return "animated PNG";
    }
    return "video";
}

namespace {

// x264's presets, fastest first; each is a trade of encoding time for size at the same quality.
constexpr const char* kX264Presets[] = {"ultrafast", "superfast", "veryfast", "faster", "fast",
                                         "medium",    "slow",      "slower",   "veryslow", "placebo"};

std::string presetList() {
    std::string list;
    for (const char* p : kX264Presets) list += (list.empty() ? "" : ", ") + std::string(p);
    return list;
}

// The encoders' own scales: x264's CRF for 8-bit video ends at 51, libvpx's at 63.
int crfLimit(VideoKind kind) { return kind == VideoKind::Mp4 ? 51 : 63; }

}  // namespace

// Beside the real target when that is a file or nothing yet (the same disk, so the rename is
// cheap), else in the temporary folder.
std::string videoScratchFolder(const std::string& path) {
    std::error_code ec;
    fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
    struct stat st {};
    const bool streamed = path == "-" || (::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode));
    std::string dir = real.parent_path().string();
    if (ec || streamed || dir.empty() || access(dir.c_str(), W_OK) != 0) {
        dir = fs::temp_directory_path(ec).string();
        if (ec) dir = "/tmp";
    }
    return dir;
}

void checkVideoOptions(VideoKind kind, const VideoOptions& o) {
    const std::string name = videoKindName(kind);
    if (o.crf) {
        if (kind != VideoKind::Mp4 && kind != VideoKind::Webm) {
            throw Error("--crf sets the quality of .mp4 (0 to 51) and .webm (0 to 63) videos; " + name + " has no such setting");
        }
        if (*o.crf < 0 || *o.crf > crfLimit(kind)) {
            throw Error("--crf " + std::to_string(*o.crf) + " is outside 0 to " + std::to_string(crfLimit(kind)) +
                        " for " + name + " (lower is better; the default is " + (kind == VideoKind::Mp4 ? "18" : "30") + ")");
        }
    }
    if (!o.preset.empty()) {
        if (kind != VideoKind::Mp4) throw Error("--preset chooses x264's speed for .mp4 videos; " + name + " has none");
        if (std::find(std::begin(kX264Presets), std::end(kX264Presets), o.preset) == std::end(kX264Presets)) {
            throw Error("--preset \"" + o.preset + "\" is not one of x264's presets: " + presetList());
        }
    }
    if (o.plays != 0 && kind != VideoKind::Gif && kind != VideoKind::Apng) {
        throw Error("--loop says how often a .gif or an animated .png plays; " + name + " plays once");
    }
    if (o.plays < 0 || o.plays > 65535) {
        throw Error("--loop " + std::to_string(o.plays) + " is not a number of plays 0 (for ever) to 65535");
    }
}

namespace {

// The raw frames on standard input at the composition's rate, as the kind takes them.
std::vector<std::string> rawInput(VideoKind kind, int width, int height, FrameRate rate) {
    // -xerror: without it ffmpeg reports a write that fails (a full disk) and still exits 0.
    return {"-hide_banner", "-nostdin", "-xerror", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt",
            videoFrameOrder(kind) == PackedOrder::RgbOverBlack ? "rgb24" : "rgba", "-video_size",
            std::to_string(width) + "x" + std::to_string(height), "-framerate",
            std::to_string(rate.num) + "/" + std::to_string(rate.den), "-i", "pipe:0"};
}

// The filters and the encoder with its settings, without the container, for frames packed as
// videoFrameOrder says (packed) or for straight RGBA.
std::vector<std::string> encoding(VideoKind kind, const VideoOptions& options, bool packed) {
    const std::string preset = options.preset.empty() ? "medium" : options.preset;
    auto crf = [&](int fallback) { return std::to_string(options.crf.value_or(fallback)); };
    switch (kind) {
        case VideoKind::Mp4:
            // No alpha in yuv420p: the frame comes over black, as a viewer would show it, and an
            // odd size is padded by one black row or column, which 4:2:0 needs. Straight RGBA goes
            // over a black copy of itself: overlay's rounding of c × a ÷ 255 is the packer's, where
            // premultiply divides by 256 (ExportCli.EncodesEachVideoAsRenderEncodesIt).
            return {packed ? "-vf" : "-filter_complex",
                    std::string(packed ? "" : "split[fg][bg];[bg]format=rgb24,lutrgb=r=0:g=0:b=0[k];[k][fg]overlay=format=rgb:shortest=1,") +
                        "pad=ceil(iw/2)*2:ceil(ih/2)*2,format=yuv420p",
                    "-c:v", "libx264", "-preset", preset, "-crf", crf(18), "-pix_fmt", "yuv420p"};
        case VideoKind::Mov:
            return {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-alpha_bits", "16"};
        case VideoKind::Webm:
            return {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-b:v", "0", "-crf", crf(30), "-row-mt", "1"};
        case VideoKind::Gif:
            // One palette from every frame, one entry kept for transparent pixels. A GIF's loop count
            // is the repeats after the first play (0: for ever), and one without it plays once (-1).
            return {"-filter_complex",
                    "split[a][b];[a]palettegen=reserve_transparent=1:stats_mode=full[p];[b][p]paletteuse=alpha_threshold=128",
                    "-loop", std::to_string(options.plays == 0 ? 0 : options.plays == 1 ? -1 : options.plays - 1)};
        case VideoKind::Apng:
            return {"-c:v", "apng", "-pix_fmt", "rgba", "-plays", std::to_string(options.plays)};
    }
    return {};
}

// The finished file's container.
std::vector<std::string> container(VideoKind kind) {
    switch (kind) {
        case VideoKind::Mp4: return {"-movflags", "+faststart", "-f", "mp4"};
        case VideoKind::Mov: return {"-f", "mov"};
        case VideoKind::Webm: return {"-f", "webm"};
        case VideoKind::Gif: return {"-f", "gif"};
        case VideoKind::Apng: return {"-f", "apng"};
    }
    return {};
}

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const std::vector<std::string>& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

}  // namespace

PackedOrder videoFrameOrder(VideoKind kind) {
    // Over black before ffmpeg: its premultiply filter takes the frame through planar RGB and back,
    // three passes on its one filtering thread, where packing does it in the pass it makes anyway.
    return kind == VideoKind::Mp4 ? PackedOrder::RgbOverBlack : PackedOrder::Rgba;
}

std::vector<std::string> ffmpegArguments(VideoKind kind, int width, int height, FrameRate rate,
                                         const std::string& output, const VideoOptions& options) {
    return joined({rawInput(kind, width, height, rate), encoding(kind, options, true), container(kind), {"-y", output}});
}

std::vector<std::string> videoEncoderArguments(VideoKind kind, const VideoOptions& options) {
    return joined({encoding(kind, options, false), container(kind)});
}

std::vector<std::string> ffmpegChunkArguments(VideoKind kind, int width, int height, FrameRate rate,
                                              const std::string& output, const VideoOptions& options, int threads) {
    // MPEG-TS keeps each chunk's timestamps exact (a 90 kHz clock), where MP4 pieces joined come
    // out a frame's fraction off at every seam; WebM is the only home of VP9's alpha.
    const std::vector<std::string> piece = kind == VideoKind::Mp4 ? std::vector<std::string>{"-f", "mpegts"} : container(kind);
    return joined({rawInput(kind, width, height, rate), encoding(kind, options, true), {"-threads", std::to_string(threads)}, piece,
                   {"-y", output}});
}

std::vector<std::string> ffmpegJoinArguments(VideoKind kind, const std::string& list, const std::string& output) {
    return joined({{"-hide_banner", "-nostdin", "-xerror", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i", list,
                    "-c", "copy"},
                   container(kind), {"-y", output}});
}

std::string findProgram(const std::string& name) {
    const char* path = std::getenv("PATH");
    std::string dirs = path ? path : "/usr/bin:/bin";
    std::size_t begin = 0;
    while (begin <= dirs.size()) {
        std::size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(begin, end - begin);
        std::string full = (dir.empty() ? std::string(".") : dir) + "/" + name;
        if (access(full.c_str(), X_OK) == 0) return full;
        begin = end + 1;
    }
    return {};
}

void writeAll(int fd, const void* data, std::size_t size, const std::string& what) {
    const char* p = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, p, size);
        // Written whole: a stop that came meanwhile ends the loop after this frame, which counts as
        // streamed (the resume command starts after it).
        if (n >= 0 && std::size_t(n) == size) return;
        // A stop cuts a long write short (EINTR, or fewer bytes than asked); the reader may be gone
        // by then, ended by the same signal, and its broken pipe is no failure of its own.
        checkStop();
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(what + ": " + std::strerror(errno));
        }
        p += n;
        size -= std::size_t(n);
    }
}

VideoEncoder::VideoEncoder(const std::string& path, VideoKind kind, int width, int height, FrameRate rate,
                           const VideoOptions& options)
    : path_(path), order_(videoFrameOrder(kind)), width_(width), height_(height) {
    checkVideoOptions(kind, options);
    const std::string program = requireFfmpeg(videoKindName(kind));
    // ffmpeg writes into an unnamed scratch file (or a named one the next command sweeps when
    // this one was killed); the finished video then goes through the file layer, which keeps links,
    // hard links, modes and owners and streams into a FIFO or device.
    const std::string dir = videoScratchFolder(path);
    temp::sweepFolder(dir);
    scratch_ = std::make_unique<temp::Temporary>(dir, "video", path, 0600);
    // Named through /proc, the scratch can be opened again by ffmpeg (MP4's faststart rereads it).
    run_ = std::make_unique<FfmpegRun>(program, ffmpegArguments(kind, width, height, rate, "/proc/self/fd/3", options),
                                       std::vector<ChildFd>{{3, scratch_->fd(), "", 0}}, true,
                                       packedSize(width, height, order_), path);
}

VideoEncoder::~VideoEncoder() = default;

void VideoEncoder::write(const Image& frame) {
    if (frame.width != width_ || frame.height != height_) {
        throw Error("frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " for a video of " +
                    std::to_string(width_) + "x" + std::to_string(height_));
    }
    if (order_ == PackedOrder::Rgba) return write(frame.rgba.data(), frame.rgba.size());
    std::vector<std::uint8_t> over(packedSize(width_, height_, order_));
    rgbaOverBlack(frame.rgba.data(), over.data(), frame.rgba.size() / 4);
    write(over.data(), over.size());
}

void VideoEncoder::write(const std::uint8_t* frame, std::size_t size) {
    if (size != packedSize(width_, height_, order_)) {
        throw Error("a frame of " + std::to_string(size) + " bytes for a video of " + std::to_string(width_) + "x" +
                    std::to_string(height_));
    }
    run_->write(frame, size);
}

void VideoEncoder::finish() {
    run_->wait();
    deliverVideo(*scratch_, path_);
    scratch_.reset();
}

void deliverVideo(const temp::Temporary& scratch, const std::string& path) {
    const int fd = scratch.fd();
    writeFileSafely(path, [&](std::FILE* f) {
        std::vector<char> buffer(1 << 20);
        for (off_t at = 0;;) {
            const ssize_t n = pread(fd, buffer.data(), buffer.size(), at);
            if (n < 0 && errno == EINTR && !stopSignal()) continue;
            if (n < 0 && errno == EINTR) throwStopped();
            if (n < 0) throw Error("cannot read ffmpeg's video back: " + std::string(std::strerror(errno)));
            if (n == 0) break;
            if (std::fwrite(buffer.data(), 1, std::size_t(n), f) != std::size_t(n)) return;  // the layer has the reason
            at += n;
        }
    });
}

}  // namespace hostsim
