// The range render as a whole: where its frames go (files, a stream, a video), in one process or
// in workers, the progress line and the report.
#include "render/range_render.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>

#include "files/image_hash.h"
#include "render/frame_pack.h"
#include "render/range_frames.h"
#include "render/range_report.h"
#include "render/range_workers.h"
#include "render/video_chunks.h"
#include "support/count_text.h"
#include "support/error.h"
#include "support/signals.h"
#include "support/pipe_buffer.h"

namespace hostsim::cli {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;

// Frames a message names at most; the count says how many there are.
constexpr std::size_t kFramesNamed = 8;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
double rounded(double ms) { return std::round(ms * 1000) / 1000; }

// What the report is made of: counts, and each frame's outcome only where the report lists frames
// (--json, --hash), so that a long range's memory does not grow with its length.
class Collector {
public:
    explicit Collector(const RangeJob& job)
        : job_(job), begin_(Clock::now()), progress_(!job.quiet && isatty(2) && job.frames.size() > 1, job.jobs) {}

    void take(const Outcome& o) {
        if (o.kind == Kind::Failed) throw Error(o.file);
        (o.kind == Kind::Written ? counts_.rendered : counts_.skipped) += 1;
        if (o.kind == Kind::Unfinished && unfinished_.size() < kFramesNamed) unfinished_.push_back(o.frame);
        unfinishedCount_ += o.kind == Kind::Unfinished;
        if (firstFile_.empty()) firstFile_ = o.file;
        if (hashesShown(job_)) outcomes_.push_back(o);
        progress_.show(counts());
        if (job_.progressFd >= 0) {
            // For a program following the render; one that stopped reading costs the render nothing.
            // Counted, not taken from outcomes_, which holds frames only when the report shows them.
            const std::string line = std::to_string(counts_.rendered + counts_.skipped) + " " +
                                     std::to_string(job_.frames.size()) + "\n";
            [[maybe_unused]] const ssize_t n = ::write(job_.progressFd, line.data(), line.size());
        }
    }

    void finish() { progress_.end(); }

    // Throws Error when frames are not in place because other machines hold their claims: a
    // render ends well only when every frame of its range is there.
    void requireEveryFrame() const {
        if (unfinishedCount_ == 0) return;
        std::string named;
        for (int f : unfinished_) named += (named.empty() ? "" : ", ") + std::to_string(f);
        if (unfinishedCount_ > unfinished_.size()) named += ", ...";
        throw Error(countOf((long long)unfinishedCount_, "frame") + " not in place: processes on other machines hold " +
                    (unfinishedCount_ == 1 ? "its claim" : "their claims") + " (frame" + (unfinishedCount_ == 1 ? " " : "s ") +
                    named + "); run the same command again once they are done, or once the claims are older than "
                    "--claim-timeout, which takes them over");
    }

    // The report; also printed (with the error) when the render failed or was stopped.
    void report(const std::string& error) {
        std::sort(outcomes_.begin(), outcomes_.end(), [](const Outcome& a, const Outcome& b) { return a.frame < b.frame; });
        progress_.end();
        if (job_.hash) {
            for (const Outcome& o : outcomes_) {
                if (o.kind == Kind::Written) std::cout << "frame " << o.frame << ": " << o.hash << "\n";
            }
        } else if (job_.json) {
            printJson(error);
        } else if (error.empty() && !job_.quiet) {
            printRangeSummary(job_, counts(), firstFile_);
        }
        std::cout.flush();
    }

    FrameCounts counts() const {
        FrameCounts c = counts_;
        c.total = job_.frames.size();
        return c;
    }

private:
    void printJson(const std::string& error) const {
        json frames = json::array(), skipped = json::array();
        for (const Outcome& o : outcomes_) {
            if (o.kind == Kind::Written) {
                json f = {{"frame", o.frame}, {"ms", rounded(o.ms)}, {"hash", o.hash}, {"render_ms", rounded(o.renderMs)}};
                if (job_.output == RangeOutput::Sequence) {
                    f["file"] = o.file;
                    f["write_ms"] = rounded(o.writeMs);
                }
                frames.push_back(std::move(f));
            } else {
                skipped.push_back({{"frame", o.frame}, {"file", o.file}, {"reason", o.kind == Kind::Exists ? "exists" : "claimed"}});
            }
        }
        json j = {{"out", job_.out},
                  {"hash_algorithm", kFrameHashName},
                  {"frames", frames},
                  {"skipped", skipped},
                  {"frames_written", frames.size()},
                  {"frames_skipped", skipped.size()},
                  {"total_ms", rounded(msSince(begin_))},
                  {"jobs", job_.jobs},
                  {"replaced", job_.replaced.count}};
        if (!error.empty()) j["error"] = error;
        std::cout << j.dump(2) << "\n";
    }

    const RangeJob& job_;
    Clock::time_point begin_;
    ProgressLine progress_;
    std::vector<Outcome> outcomes_;
    FrameCounts counts_;
    std::string firstFile_;
    std::vector<int> unfinished_;  // the first few, for the message
    std::size_t unfinishedCount_ = 0;
};

// Where a stream's or a single encoder's frames go, in the list's order: standard output (its
// pipe enlarged to take a frame at a time) or ffmpeg.
class FrameSink {
public:
    explicit FrameSink(const RangeJob& job) {
        if (job.output == RangeOutput::Video && !encodesInChunks(job)) {
            video_ = std::make_unique<VideoEncoder>(job.out, job.video, job.width, job.height, job.rate, job.videoOptions);
        } else if (job.output == RangeOutput::Stream) {
            enlargePipe(1, std::size_t(job.width) * job.height * 4);
        }
    }
    void write(const std::uint8_t* data, std::size_t size) {
        if (video_) return video_->write(data, size);
        writeAll(1, data, size, "writing frames to standard output");
    }
    void finish() {
        if (video_) video_->finish();
    }

private:
    std::unique_ptr<VideoEncoder> video_;
};

PackedOrder packedOrder(const RangeJob& job) {
    if (job.output == RangeOutput::Video) return videoFrameOrder(job.video);
    return job.stream == StreamFormat::Bgra ? PackedOrder::Bgra : PackedOrder::Rgba;
}

// One process: a stream's or a video's frame is packed in its own world, which is done with.
void renderHere(const RangeJob& job, const FrameRenderer& render, Collector& collector, FrameSink& sink) {
    renderShare(job, render, Share{0, 1, job.frames.size()}, [&](const Outcome& done, World* pixels) {
        if (!pixels) return collector.take(done);
        Outcome o = done;
        const auto begin = Clock::now();
        if (hashesShown(job)) o.hash = frameHash(rowsOf(*pixels));
        const std::size_t size = packWorld(*pixels, packedOrder(job), pixels->bytes.data());
        sink.write(pixels->bytes.data(), size);
        o.ms += msSince(begin);
        collector.take(o);
    });
}

void renderInParallel(const RangeJob& job, const FrameRenderer& render, Collector& collector, FrameSink& sink) {
    WorkerPlan plan;
    plan.shares = stridedShares(job.frames.size(), std::size_t(job.jobs));
    plan.ordered = job.output != RangeOutput::Sequence;
    plan.order = packedOrder(job);
    renderInWorkers(job, render, plan, [&](const Outcome& o, const std::uint8_t* pixels, std::size_t size) {
        if (pixels && o.kind != Kind::Failed) sink.write(pixels, size);
        collector.take(o);
    });
}

}  // namespace

double parseClaimTimeout(const std::string& text) {
    const Error bad("--claim-timeout \"" + text + "\" is not a time above 0: seconds (600 or 600s), minutes (10m) or "
                    "hours (1h)");
    if (text.empty()) throw bad;
    double unit = 1;
    std::string digits = text;
    switch (text.back()) {
        case 's': digits.pop_back(); break;
        case 'm': unit = 60, digits.pop_back(); break;
        case 'h': unit = 3600, digits.pop_back(); break;
        default: break;
    }
    char* end = nullptr;
    const double v = std::strtod(digits.c_str(), &end);
    if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(v) || v <= 0 ||
        digits.find_first_not_of("0123456789.") != std::string::npos)
        throw bad;
    return v * unit;
}

void renderRange(const RangeJob& job, const FrameRenderer& render) {
    // A stop ends the frame under way and the loop, so its claim and the partial video go.
    deferStops();
    Collector collector(job);
    FrameSink sink(job);
    try {
        if (encodesInChunks(job)) {
            renderVideoInChunks(job, render, [&](const Outcome& o, const std::uint8_t*, std::size_t) { collector.take(o); });
        } else if (job.jobs <= 1) {
            renderHere(job, render, collector, sink);
        } else {
            renderInParallel(job, render, collector, sink);
        }
        sink.finish();
        collector.finish();
        collector.requireEveryFrame();
    } catch (const Stopped& e) {
        collector.report(e.what());
        throw RangeStopped(e.what(), collector.counts());
    } catch (const std::exception& e) {
        collector.report(e.what());
        throw;
    }
    collector.report("");
}

}  // namespace hostsim::cli
