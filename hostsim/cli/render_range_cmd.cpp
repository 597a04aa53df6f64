// render's ranges: the frames asked for, the job they make, and what a stop says.
#include <algorithm>

#include "actions/effect_commands.h"
#include "cli/render_options.h"
#include "project/frame_list.h"
#include "render/range_render.h"
#include "support/cpu_count.h"

namespace hostsim::cli {

namespace {

FrameList askedFrames(const RenderOptions& o, const OutputPlan& plan, const Timeline& timeline) {
    const std::string all = std::to_string(timeline.startFrame) + "-" +
                            std::to_string(timeline.startFrame + timeline.durationFrames - 1);
    FrameList frames = parseFrames(o.frames.empty() ? all : o.frames, o.every, timeline);
    const bool single = !plan.video && !plan.pattern && !plan.stream;
    if (single && frames.size() > 1) {
        throw Error("--out " + o.out + " names one file but " + std::to_string(frames.size()) +
                    " frames are asked; put the frame number in the name ([####] or %04d, e.g. frame_[####].png) "
                    "or write a video (.mp4, .mov, .webm, .gif, or .png with --apng)");
    }
    return frames;
}

// Where the frames go, and what is there already.
void placeOutput(RangeJob& job, const RenderOptions& o, const OutputPlan& plan) {
    job.out = o.out;
    job.output = plan.stream ? RangeOutput::Stream : plan.video ? RangeOutput::Video : RangeOutput::Sequence;
    if (plan.video) job.video = *plan.video;
    job.videoOptions = o.video;
    job.stream = o.format == "bgra" ? StreamFormat::Bgra : StreamFormat::Rgba;
    const std::string out = o.out;
    const bool pattern = plan.pattern;
    job.pathOf = [out, pattern](int frame) { return pattern ? expandFramePattern(out, frame) : out; };
    // Looked at as each frame is written rather than for every frame first, which would cost a
    // million looks before the first frame of a million-frame range.
    if (pattern) {
        job.checkPath = [&o](int frame, const std::string& path) {
            refuseOwnFiles(o, path, "frame " + std::to_string(frame) + "'s file '" + path + "'");
        };
    }
    // Frames --skip-existing leaves as they are are not replaced; a stream replaces nothing.
    if (!o.skipExisting && !plan.stream) {
        job.replaced = pattern ? existingFrameFiles(o.out, job.frames) : existingFile(o.out);
        decideOverwrite(job.replaced, o.out, o.overwrite, terminalQuestion());
    }
}

}  // namespace

void runRange(Host& host, const RenderOptions& o, const OutputPlan& plan, const RenderSettings& settings,
              PngCompression compression, std::chrono::steady_clock::time_point begin) {
    const Timeline& timeline = host.project().comp.timeline;
    // One input layer for every frame: decoded once, and checked after each.
    const InputLayer layer(settings);
    auto renderAt = [&host, &settings, &o, &layer](int frame) {
        const EffectInstance effect = evaluatedEffect(host.project(), host.controls(), nullptr, frame);
        RenderSettings at = settings;
        at.options.frame = frame;
        at.layer = &layer;
        World world = checkedFrame(renderFrame(host, effect, at), frame, true);
        drawOver(rowsOf(world), o.behind);
        return world;
    };
    RangeJob job;
    job.frames = askedFrames(o, plan, timeline);
    if (keptWhole(o, !plan.pattern && !plan.stream)) return;
    placeOutput(job, o, plan);
    job.skipExisting = o.skipExisting;
    job.claimTimeoutSeconds = parseClaimTimeout(o.claimTimeout);
    job.compression = compression;
    job.jobs = int(std::min<long long>(o.jobs > 0 ? o.jobs : usableCpus(), static_cast<long long>(job.frames.size())));
    job.json = o.json;
    job.hash = o.hash;
    job.quiet = o.quiet;
    job.progressFd = o.progressFd;
    job.rate = timeline.rate;
    job.width = scaledSize(settings.layerWidth, settings.downsample);
    job.height = scaledSize(settings.layerHeight, settings.downsample);
    job.started = begin;
    try {
        renderRange(job, renderAt);
    } catch (const RangeStopped& stop) {
        reportRangeStop(stop, job.output, o.out, job.frames.all(), o.every);
        throw StopReported(stop.what());
    }
}

}  // namespace hostsim::cli
