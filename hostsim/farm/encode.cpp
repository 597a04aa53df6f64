// farm encode's work: the frames checked against their reports, then piped into ffmpeg.
#include "farm/encode.h"

#include <map>
#include <optional>

#include "farm/verify.h"
#include "files/png_io.h"
#include "support/error.h"

namespace hostsim {

// Turns one farm job's finished frames into its video in two steps. videoJobOf settles the
// manifest, the video kind and the ordered frame files, or throws; encodeVideo then feeds those
// files to a VideoEncoder. The VideoJob passed between them points into the FarmStatus it came
// from, so that status must outlive it.
VideoKind farmVideoKind(const std::string& path) {
    std::optional<VideoKind> kind = videoKindFor(path, false);
    if (!kind) throw Error("--video \"" + path + "\" is not a video render writes (.mp4, .mov, .webm or .gif)");
    return *kind;
}

VideoJob videoJobOf(const FarmStatus& status, int job) {
    VideoJob v;
    for (const FarmManifest& each : status.manifests) v.manifest = each.number == job ? &each : v.manifest;
    if (!v.manifest) throw Error("'" + status.dir + "' has no farm job " + std::to_string(job));
    const FarmManifest& m = *v.manifest;
    if (m.video.empty()) throw Error("farm job " + std::to_string(job) + " was submitted without --video");
    if (!m.videoInFolder) {
        throw Error("farm job " + std::to_string(job) + "'s video " + m.video + " is not in the job's folder '" + m.dir +
                    "'; farm encode writes nowhere else");
    }
    v.kind = farmVideoKind(m.video);
    // videoInFolder speaks only for the path as written; this also follows links, so a link inside
    // the folder cannot lead the video out.
    requireLandsInFolder(m.video, m.dir);
    std::map<int, FrameCheck> checks;
    for (const FrameCheck& c : checkFrames(status)) checks[c.frame] = c;
    std::string problems;
    for (const Chunk& c : m.chunks) {
        for (int f : c.frames) {
            v.files.push_back(checks[f].file);
            // Gathered rather than thrown at once, so a single error names each bad frame of the
            // job.
            if (!checks[f].problem.empty()) problems += "\nframe " + std::to_string(f) + ": " + checks[f].problem;
        }
    }
    if (!problems.empty()) throw Error("the video is not made, frames are not right:" + problems);
    if (v.files.empty()) throw Error("farm job " + std::to_string(job) + " has no frames to make a video of");
    return v;
}

void encodeVideo(const VideoJob& job, FrameRate rate) {
    // The encoder needs the size up front, so the first frame is read before it; files must not be
    // empty, which videoJobOf ensures.
    Image first = readPng(job.files.front());
    VideoEncoder encoder(job.manifest->video, job.kind, first.width, first.height, rate);
    for (std::size_t i = 0; i < job.files.size(); ++i) {
        Image image = i == 0 ? std::move(first) : readPng(job.files[i]);
        encoder.write(image);
    }
    encoder.finish();
}

}  // namespace hostsim
