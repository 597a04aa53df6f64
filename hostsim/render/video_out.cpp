// Running ffmpeg: its arguments per kind, the pipe, its log kept for the error message.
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
#include "support/signals.h"
#include "support/spawn.h"
#include "files/temp_files.h"

namespace hostsim {

namespace {

namespace fs = std::filesystem;

// Lines of ffmpeg's log shown with a failure; its last ones say why.
constexpr std::size_t kLogLines = 8;

std::string lastLines(int fd) {
    std::string text;
    char buf[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) text.append(buf, std::size_t(n));
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    std::size_t begin = text.size(), lines = 0;
    while (begin > 0 && lines < kLogLines) {
        begin = text.rfind('\n', begin - 1);
        if (begin == std::string::npos) {
            begin = 0;
            break;
        }
        ++lines;
    }
    return text.substr(begin == 0 ? 0 : begin + 1);
}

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

// Beside the real target when that is a file or nothing yet (the same disk, so the rename is
// cheap), else in the temporary folder.
std::string scratchFolder(const std::string& path) {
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

}  // namespace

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

VideoEncoding videoEncoding(VideoKind kind, const VideoOptions& options) {
    const std::string preset = options.preset.empty() ? "medium" : options.preset;
    auto crf = [&](int fallback) { return std::to_string(options.crf.value_or(fallback)); };
    switch (kind) {
        case VideoKind::Mp4:
            // No alpha in yuv420p: the frame is shown over black, as a viewer would show it, and an
            // odd size is padded by one black row or column, which 4:2:0 needs.
            return {"premultiply=inplace=1,pad=ceil(iw/2)*2:ceil(ih/2)*2,format=yuv420p", false,
                    {"-c:v", "libx264", "-preset", preset, "-crf", crf(18), "-pix_fmt", "yuv420p", "-movflags",
                     "+faststart", "-f", "mp4"}};
        case VideoKind::Mov:
            return {"", false, {"-c:v", "prores_ks", "-profile:v", "4444", "-pix_fmt", "yuva444p10le", "-alpha_bits", "16", "-f", "mov"}};
        case VideoKind::Webm:
            return {"", false, {"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-b:v", "0", "-crf", crf(30), "-row-mt", "1", "-f", "webm"}};
        case VideoKind::Gif:
            // One palette from every frame, one entry kept for transparent pixels. A GIF's loop count
            // is the repeats after the first play (0: for ever), and one without it plays once (-1).
            return {"split[a][b];[a]palettegen=reserve_transparent=1:stats_mode=full[p];[b][p]paletteuse=alpha_threshold=128",
                    true,
                    {"-loop", std::to_string(options.plays == 0 ? 0 : options.plays == 1 ? -1 : options.plays - 1), "-f", "gif"}};
        case VideoKind::Apng:
            return {"", false, {"-c:v", "apng", "-pix_fmt", "rgba", "-plays", std::to_string(options.plays), "-f", "apng"}};
    }
    return {};
}

std::vector<std::string> ffmpegArguments(VideoKind kind, int width, int height, FrameRate rate,
                                         const std::string& output, const VideoOptions& options) {
    // -xerror: without it ffmpeg reports a write that fails (a full disk) and still exits 0.
    std::vector<std::string> a = {"-hide_banner", "-nostdin", "-xerror", "-loglevel", "error", "-f", "rawvideo", "-pix_fmt", "rgba",
                                  "-video_size", std::to_string(width) + "x" + std::to_string(height), "-framerate",
                                  std::to_string(rate.num) + "/" + std::to_string(rate.den), "-i", "pipe:0"};
    const VideoEncoding encoding = videoEncoding(kind, options);
    if (!encoding.filters.empty()) {
        a.push_back(encoding.graph ? "-filter_complex" : "-vf");
        a.push_back(encoding.filters);
    }
    a.insert(a.end(), encoding.options.begin(), encoding.options.end());
    a.push_back("-y");
    a.push_back(output);
    return a;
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
    : path_(path), width_(width), height_(height) {
    checkVideoOptions(kind, options);
    const std::string program = findProgram("ffmpeg");
    if (program.empty()) {
        throw Error("ffmpeg was not found on PATH; writing " + std::string(videoKindName(kind)) +
                    " needs Debian's ffmpeg package (apt-get install ffmpeg)");
    }
    // ffmpeg writes into an unnamed scratch file (or a named one the next command sweeps when
    // this one was killed); the finished video then goes through the file layer, which keeps links,
    // hard links, modes and owners and streams into a FIFO or device.
    const std::string dir = scratchFolder(path);
    temp::sweepFolder(dir);
    scratch_ = std::make_unique<temp::Temporary>(dir, "video", path, 0600);
    // Above the descriptors a child is given, so the dup2 below always clears close-on-exec.
    const int scratchFd = fcntl(scratch_->fd(), F_DUPFD_CLOEXEC, 10);
    if (scratchFd < 0) {
        const int saved = errno;
        abandon();
        throw Error("cannot write '" + path + "': " + std::strerror(saved));
    }

    log_ = memfd_create("ffmpeg-log", MFD_CLOEXEC);
    int pipeFds[2];
    if (log_ < 0 || pipe2(pipeFds, O_CLOEXEC) != 0) {
        const int saved = errno;
        abandon();
        throw Error("cannot start ffmpeg: " + std::string(std::strerror(saved)));
    }
    // Named through /proc, the scratch can be opened again by ffmpeg (MP4's faststart rereads it).
    std::vector<std::string> args = ffmpegArguments(kind, width, height, rate, "/proc/self/fd/3", options);
    args.insert(args.begin(), "ffmpeg");
    const int spawned = spawnProgram(
        &pid_, program, args,
        {{0, pipeFds[0], "", 0}, {2, log_, "", 0}, {1, -1, "/dev/null", O_WRONLY}, {3, scratchFd, "", 0}});
    close(scratchFd);
    close(pipeFds[0]);
    input_ = pipeFds[1];
    if (spawned != 0) {
        pid_ = -1;
        abandon();
        throw Error("cannot start " + program + ": " + std::strerror(spawned));
    }
}

VideoEncoder::~VideoEncoder() { abandon(); }

void VideoEncoder::abandon() {
    if (input_ >= 0) close(input_), input_ = -1;
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        waitForExit(pid_);
        pid_ = -1;
    }
    scratch_.reset();
    if (log_ >= 0) close(log_), log_ = -1;
}

std::string VideoEncoder::failure(const std::string& what) {
    std::string log = log_ >= 0 ? lastLines(log_) : "";
    return "ffmpeg " + what + " writing '" + path_ + "'; nothing was kept" + (log.empty() ? "" : ". Its last lines:\n" + log);
}

void VideoEncoder::write(const Image& frame) {
    if (frame.width != width_ || frame.height != height_) {
        throw Error("frame of " + std::to_string(frame.width) + "x" + std::to_string(frame.height) + " for a video of " +
                    std::to_string(width_) + "x" + std::to_string(height_));
    }
    try {
        writeAll(input_, frame.rgba.data(), frame.rgba.size(), "ffmpeg stopped taking frames");
    } catch (const Error&) {
        // Its exit status and log say more than the broken pipe does.
        close(input_);
        input_ = -1;
        const int status = waitForExit(pid_);
        pid_ = -1;
        const std::string why = failure("failed (" + describeExit(status) + ")");
        abandon();
        checkStop();  // a stop for the whole job (Ctrl-C, a hangup) ended ffmpeg first
        throw Error(why);
    }
}

void VideoEncoder::finish() {
    close(input_);
    input_ = -1;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0) {
        if (errno != EINTR) break;
        if (stopSignal()) {
            abandon();
            throwStopped();
        }
    }
    pid_ = -1;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        const std::string why = failure("failed (" + describeExit(status) + ")");
        abandon();
        checkStop();
        throw Error(why);
    }
    const int fd = scratch_->fd();
    writeFileSafely(path_, [&](std::FILE* f) {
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
    abandon();
}

}  // namespace hostsim
