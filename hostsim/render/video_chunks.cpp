// Chunked video: the chunks, each worker's encoder, the join by ffmpeg's concat demuxer.
#include "render/video_chunks.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

#include "files/image_hash.h"
#include "files/temp_files.h"
#include "render/ffmpeg_run.h"
#include "render/video_out.h"
#include "support/cpu_count.h"
#include "support/error.h"

namespace hostsim::cli {

namespace {

// Frames a chunk has at least. Below that its own costs (an encoder's start, a look-ahead that
// starts empty) outweigh its share of the work, and each chunk adds a keyframe that one run would
// not have, so the file grows by one a chunk. x264's quality falls with the chunk's length (its
// macroblock tree looks ahead within the chunk only): against the PNG frames of the benchmark's
// draw-on, chunks of 30 frames come within 0.9 dB of one run (12 frames: 2.1 dB below it). VP9's
// does not fall (it rises with the keyframes), so its chunks may be short, which its slowness wants.
std::size_t minChunkFrames(VideoKind kind) { return kind == VideoKind::Mp4 ? 30 : 12; }

std::size_t chunkCount(const RangeJob& job) {
    return std::min<std::size_t>(std::size_t(std::max(job.jobs, 1)), job.frames.size() / minChunkFrames(job.video));
}

// Chunk k takes frames k * n / K up to (k + 1) * n / K: sizes differ by one at most.
std::vector<Share> contiguousShares(std::size_t frames, std::size_t chunks) {
    std::vector<Share> shares;
    for (std::size_t k = 0; k < chunks; ++k) shares.push_back(Share{k * frames / chunks, 1, (k + 1) * frames / chunks});
    return shares;
}

using Pieces = std::vector<std::unique_ptr<temp::Temporary>>;

// The first descriptor of the chunks in the joining ffmpeg; the output follows them.
constexpr int kFirstChunkFd = 3;

// The ffmpeg that joins the chunks, started before they are made: it loads and sets itself up
// (a tenth of a second) while they are encoded, then waits on its standard input for the list.
// The list is named as a file, /proc/self/fd/0: the chunks it names by their own /proc paths are
// then files too, where a list read as pipe: may name only pipes.
struct Join {
    temp::Temporary output;
    FfmpegRun run;
    Join(const std::string& program, const RangeJob& job, const Pieces& pieces)
        : output(videoScratchFolder(job.out), "video", job.out, 0600),
          run(program, ffmpegJoinArguments(job.video, "/proc/self/fd/0", "/proc/self/fd/" + std::to_string(kFirstChunkFd + int(pieces.size()))),
              descriptors(pieces, output), true, 0, job.out) {}

    static std::vector<ChildFd> descriptors(const Pieces& pieces, const temp::Temporary& output) {
        std::vector<ChildFd> fds;
        for (std::size_t k = 0; k < pieces.size(); ++k) fds.push_back({kFirstChunkFd + int(k), pieces[k]->fd(), "", 0});
        fds.push_back({kFirstChunkFd + int(pieces.size()), output.fd(), "", 0});
        return fds;
    }

    // The chunks are whole: the list, each chunk by its descriptor, then the join to its end.
    void finish(std::size_t chunks, const std::string& path) {
        std::string list = "ffconcat version 1.0\n";
        for (std::size_t k = 0; k < chunks; ++k) list += "file '/proc/self/fd/" + std::to_string(kFirstChunkFd + int(k)) + "'\n";
        run.write(reinterpret_cast<const std::uint8_t*>(list.data()), list.size());
        run.wait();
        deliverVideo(output, path);
    }
};

}  // namespace

bool encodesInChunks(const RangeJob& job) {
    return job.output == RangeOutput::Video && (job.video == VideoKind::Mp4 || job.video == VideoKind::Webm) &&
           chunkCount(job) >= 2;
}

void renderVideoInChunks(const RangeJob& job, const FrameRenderer& render, const Take& take) {
    checkVideoOptions(job.video, job.videoOptions);
    const std::string program = requireFfmpeg(videoKindName(job.video));
    const std::size_t chunks = chunkCount(job);
    const std::string dir = videoScratchFolder(job.out);
    temp::sweepFolder(dir);
    // Made before the workers are, so that every chunk is the parent's to join; unnamed, so that
    // they go with the last descriptor whatever ends the render.
    Pieces pieces;
    for (std::size_t k = 0; k < chunks; ++k) pieces.push_back(std::make_unique<temp::Temporary>(dir, "chunk", job.out, 0600));
    // Every encoder at once: the CPUs are shared among them instead of each taking them all.
    const int threads = std::max(1, usableCpus() / int(chunks));
    const std::size_t frameBytes = packedSize(job.width, job.height, videoFrameOrder(job.video));
    std::unique_ptr<FfmpegRun> encoder;  // each worker's own, after the fork
    WorkerPlan plan;
    plan.shares = contiguousShares(job.frames.size(), chunks);
    plan.hooks.start = [&](std::size_t k) {
        encoder = std::make_unique<FfmpegRun>(
            program, ffmpegChunkArguments(job.video, job.width, job.height, job.rate, "/proc/self/fd/3", job.videoOptions, threads),
            std::vector<ChildFd>{{3, pieces[k]->fd(), "", 0}}, true, frameBytes, job.out);
    };
    plan.hooks.frame = [&](Outcome& o, World& world) {
        const auto begin = std::chrono::steady_clock::now();
        if (hashesShown(job)) o.hash = frameHash(rowsOf(world));
        const std::size_t size = packWorld(world, videoFrameOrder(job.video), world.bytes.data());
        encoder->write(world.bytes.data(), size);
        o.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
    };
    plan.hooks.finish = [&] { encoder->wait(); };
    plan.hooks.abandon = [&] { encoder.reset(); };
    Join join(program, job, pieces);
    renderInWorkers(job, render, plan, take);
    join.finish(pieces.size(), job.out);
}

}  // namespace hostsim::cli
