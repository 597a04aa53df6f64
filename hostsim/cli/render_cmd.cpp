// spanlet-host render: a frame of a project, or of a fresh default one, into a PNG; frame ranges
// into numbered PNGs, a video or a raw stream.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "files/atomic_file.h"
#include "project/color_text.h"
#include "cli/commands.h"
#include "render/background.h"
#include "render/range_render.h"
#include "render/range_report.h"
#include "actions/effect_commands.h"
#include "actions/key_actions.h"
#include "files/png_io.h"
#include "project/project.h"
#include "files/project_lock.h"
#include "render/frame_render.h"
#include "actions/user_actions.h"
#include "support/utf_text.h"

namespace hostsim::cli {

namespace {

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
    int jobs = 0;  // 0: one per core
    bool skipExisting = false;
    std::string claimTimeout = "10m";
    bool hash = false, apng = false;
    std::string format;
    std::string at;  // the still's time
    VideoOptions video;
    int crf = -1;  // -1: not given
    std::string background;
    FrameBackground behind;  // --background, read before anything is loaded
};

// Each run's time is kept for the median: a bound keeps that list small (800 KB at most) and a
// mistyped count from running for days.
constexpr int kMaxRepeat = 100000;

// Fails early, before any frame, when the output's folder cannot take files.
void requireFolder(const std::string& out) {
    std::filesystem::path dir = std::filesystem::path(out).parent_path();
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        throw Error("cannot write '" + out + "': the folder '" + dir.string() + "' does not exist");
    }
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        throw Error("cannot write '" + out + "': the folder '" + dir.string() + "' is not writable");
    }
}

// Checks the render of a frame and returns its pixels; throws Error naming the frame.
World checkedFrame(RenderResult&& result, int frame, bool range) {
    const std::string which = range ? " at frame " + std::to_string(frame) : "";
    if (result.report.result != PF_Err_NONE) {
        throw Error("render failed" + which + ": the module returned error " + describeError(result.report.result) +
                    (range ? "; the frames before it stay, nothing of this one was written" : "; nothing was written"));
    }
    if (!isClean(result.report)) {
        throw Error("render" + which + " left things behind, nothing of it was written:\n" + leftoverSummary(result.report));
    }
    return std::move(result.output);
}

// What --out, --frames and the flags ask for: a still, or a range into a sequence, a video or a
// stream. Checked before the module is loaded, so a mistake costs nothing.
struct OutputPlan {
    bool still = true;
    std::optional<VideoKind> video;
    bool pattern = false, stream = false;
};

OutputPlan planOutput(const RenderOptions& o) {
    if (o.every < 1) throw Error("--every " + std::to_string(o.every) + " is not a step; use 1 (every frame) or more");
    if (o.jobs < 0) throw Error("--jobs " + std::to_string(o.jobs) + " is not a number of processes (1 or more)");
    if (o.json && o.hash) throw Error("--json and --hash both print the report; choose one");
    if (!o.format.empty() && o.format != "rgba" && o.format != "bgra")
        throw Error("--format \"" + o.format + "\" is not rgba or bgra");
    if (!o.format.empty() && o.out != "-") throw Error("--format " + o.format + " is for raw frames: use it with --out -");
    if (o.framesGiven && o.frames.find_first_not_of(" \t") == std::string::npos) {
        throw Error("--frames is empty; give frames A-B, A, or a list such as 0-10,20,30-40");
    }
    OutputPlan plan;
    plan.video = o.out == "-" ? std::nullopt : videoKindFor(o.out, o.apng);
    if (o.apng && plan.video != VideoKind::Apng) throw Error("--apng makes an animated PNG: give --out a .png name");
    if (plan.video) {
        checkVideoOptions(*plan.video, o.video);
    } else if (o.video.crf || !o.video.preset.empty() || o.video.plays != 0) {
        throw Error("--crf, --preset and --loop are for videos (.mp4, .webm, .gif, .png with --apng); --out '" + o.out +
                    "' is none");
    }
    plan.pattern = o.out != "-" && !plan.video && hasFramePattern(o.out);
    // "-" is the still's PNG unless raw frames are asked for, by their format or by a range.
    plan.stream = o.out == "-" && (!o.format.empty() || !o.frames.empty() || o.every != 1);
    if ((plan.stream && o.json) || (o.out == "-" && o.hash)) {
        throw Error("--out - writes to standard output, which --json and --hash need; write files instead");
    }
    plan.still = !plan.video && !plan.pattern && !plan.stream && o.frames.empty() && !o.hash;
    if (!plan.still && (o.repeat != 1 || o.timing)) {
        throw Error("--repeat and --timing time a still: leave out --frames, --hash and frame patterns");
    }
    if (plan.pattern) checkSequencePattern(o.out);
    if (plan.pattern || plan.video) {
        if (o.overwrite == OverwritePolicy::Never && plan.video && std::filesystem::exists(o.out)) {
            throw Error("'" + o.out + "' already exists and -n/--no-overwrite keeps it; nothing was written");
        }
        requireFolder(o.out);
    } else {
        checkOutput(o.out, o.overwrite);
    }
    return plan;
}

// By identity, not spelling: links, "./" and hard links name the same file.
void refuseOwnFiles(const RenderOptions& o, const std::string& path, const std::string& what) {
    if (!o.file.empty() && sameFile(path, o.file)) {
        throw Error(what + " is the project '" + o.file +
                    "' itself; writing the frame there would replace the project; choose another --out");
    }
    if (!o.input.empty() && sameFile(path, o.input)) {
        throw Error(what + " is the --input image '" + o.input +
                    "' itself; writing the frame there would replace the input; choose another --out");
    }
}

void runRange(Host& host, const RenderOptions& o, const OutputPlan& plan, const RenderSettings& settings,
              PngCompression compression, std::chrono::steady_clock::time_point begin) {
    const Timeline& timeline = host.project().comp.timeline;
    const std::string all = std::to_string(timeline.startFrame) + "-" +
                            std::to_string(timeline.startFrame + timeline.durationFrames - 1);
    const std::vector<int> frames = parseFrameList(o.frames.empty() ? all : o.frames, o.every, timeline);
    const bool single = !plan.video && !plan.pattern && !plan.stream;
    if (single && frames.size() > 1) {
        throw Error("--out " + o.out + " names one file but " + std::to_string(frames.size()) +
                    " frames are asked; put the frame number in the name ([####] or %04d, e.g. frame_[####].png) "
                    "or write a video (.mp4, .mov, .webm, .gif, or .png with --apng)");
    }
    auto renderAt = [&host, &settings, &o](int frame) {
        const EffectInstance effect = evaluatedEffect(host.project(), host.controls(), nullptr, frame);
        RenderSettings at = settings;
        at.options.frame = frame;
        World world = checkedFrame(renderFrame(host, effect, at), frame, true);
        drawOver(rowsOf(world), o.behind);
        return world;
    };
    RangeJob job;
    job.frames = frames;
    job.out = o.out;
    job.output = plan.stream ? RangeOutput::Stream : plan.video ? RangeOutput::Video : RangeOutput::Sequence;
    if (plan.video) job.video = *plan.video;
    job.videoOptions = o.video;
    job.stream = o.format == "bgra" ? StreamFormat::Bgra : StreamFormat::Rgba;
    const std::string out = o.out;
    const bool pattern = plan.pattern;
    job.pathOf = [out, pattern](int frame) { return pattern ? expandFramePattern(out, frame) : out; };
    if (pattern) {
        for (int frame : frames) {
            const std::string path = job.pathOf(frame);
            refuseOwnFiles(o, path, "frame " + std::to_string(frame) + "'s file '" + path + "'");
        }
    }
    job.skipExisting = o.skipExisting;
    job.claimTimeoutSeconds = parseClaimTimeout(o.claimTimeout);
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    job.compression = compression;
    job.jobs = int(std::min<long>(o.jobs > 0 ? o.jobs : std::max(1L, cores), long(frames.size())));
    job.json = o.json;
    job.hash = o.hash;
    job.quiet = o.quiet;
    job.rate = timeline.rate;
    job.width = scaledSize(settings.layerWidth, settings.downsample);
    job.height = scaledSize(settings.layerHeight, settings.downsample);
    job.started = begin;
    renderRange(job, renderAt);
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

void runRender(const std::string& modulePath, const RenderOptions& o) {
    const Clock::time_point begin = Clock::now();
    if (o.repeat < 1 || o.repeat > kMaxRepeat) {
        throw Error("--repeat " + std::to_string(o.repeat) + " is not a number of runs 1 to " + std::to_string(kMaxRepeat));
    }
    if (o.rowPadding > 4096) {
        throw Error("--row-padding " + std::to_string(o.rowPadding) + " is outside 0 to 4096 bytes");
    }
    refuseOwnFiles(o, o.out, "--out '" + o.out + "'");
    const OutputPlan plan = planOutput(o);
    parseClaimTimeout(o.claimTimeout);
    if (!o.input.empty()) requireFile(o.input, "--input");
    if (!o.file.empty()) requireFile(o.file, "project");
    RenderSettings settings;
    settings.downsample = parseDownsample(o.scale.empty() ? o.downsample : scaleAsDownsample(o.scale));
    settings.repeat = o.repeat;
    settings.rowPadding = o.rowPadding;
    const PngCompression compression = parsePngCompression(o.compression);
    // Only the header now: the pixels go straight into the input world once its size is known.
    std::optional<PngSize> input;
    if (!o.input.empty()) input = readPngSize(o.input);
    settings.inputPath = o.input;
    {
        // The frame's size where it is known before the project is read.
        int w = -1, h = -1;
        if (!o.size.empty()) {
            parseSize(o.size, &w, &h);
        } else if (input) {
            w = input->width, h = input->height;
        } else if (o.file.empty()) {
            w = ProjectSettings{}.width, h = ProjectSettings{}.height;
        }
        useHugePagesForMalloc(w < 0 ? -1
                                    : static_cast<long long>(scaledSize(w, settings.downsample)) *
                                          scaledSize(h, settings.downsample));
    }

    auto host = startHost(modulePath);
    Project project;
    std::optional<std::pair<int, int>> size;
    if (!o.size.empty()) {
        int w, h;
        parseSize(o.size, &w, &h);
        size = {w, h};
    } else if (input) {
        size = {input->width, input->height};
    }
    // "render Line Width=5": the shell split a name at its space and "Width=5" became FILE.
    if (o.file.find('=') != std::string::npos && !o.assignments.empty()) {
        const std::string hint = quoteHint(host->controls(), o.assignments.back(), o.file);
        if (!hint.empty()) throw Error(hint);
        std::error_code ec;
        if (!std::filesystem::exists(o.file, ec)) {
            throw Error("'" + o.file + "' is no project file but looks like NAME=VALUE: --set takes one NAME=VALUE each time: "
                        "--set A=1 --set B=2");
        }
    }
    if (!o.file.empty()) {
        LoadNotes notes;
        ProjectLock lock(o.file, LockMode::Shared);
        project = loadProject(o.file, host->controls(), &notes);
    } else {
        ProjectSettings fresh;
        if (size) fresh.width = size->first, fresh.height = size->second;
        project = newProject(host->controls(), fresh);
    }
    const Layer& layer = effectLayer(project);
    settings.layerWidth = size ? size->first : layer.width;
    settings.layerHeight = size ? size->second : layer.height;
    // As a host opening the project (or applying the effect) and then changing the controls.
    host->project() = std::move(project);
    openEffect(*host);
    const Project opened = host->project();
    std::vector<std::string> notes;
    setControls(*host, o.assignments, &notes);
    const Timeline& timeline = host->project().comp.timeline;
    if (!o.at.empty() && !plan.still) throw Error("--at TIME is the time of a still; a range takes --frames");
    const int frame = o.at.empty() ? timeline.startFrame : frameInComposition(o.at, timeline);
    const EffectInstance effect = evaluatedEffect(host->project(), host->controls(), &notes, frame);
    for (const std::string& n : renderNotes(host->controls(), effect, settings.layerWidth, settings.layerHeight,
                                            input.has_value())) {
        notes.push_back(n);
    }
    if (!o.quiet) {
        for (const std::string& note : notes) std::cerr << "spanlet-host: note: " << printable(note) << "\n";
    }
    if (!plan.still) return runRange(*host, o, plan, settings, compression, begin);

    const double startMs = msSince(begin);
    settings.options.frame = frame;
    RenderResult result = renderFrame(*host, effect, settings);
    const std::vector<double> runMs = result.runMs;
    result.output = checkedFrame(std::move(result), frame, false);
    drawOver(rowsOf(result.output), o.behind);
    // With the PNG on standard output ("-", /dev/stdout), what is said goes to standard error.
    std::ostream& say = writesToStandardOutput(o.out) ? std::cerr : std::cout;
    const Clock::time_point written = Clock::now();
    writePng(o.out, rowsOf(result.output), compression);
    const double writeMs = msSince(written);
    const int width = result.output.def.width, height = result.output.def.height;
    if (o.json) {
        nlohmann::json j = {{"wrote", o.out},
                            {"width", width},
                            {"height", height},
                            {"result", result.report.result},
                            {"notes", notes},
                            // What --set changed for this frame (FILE itself is never written).
                            {"file", o.file.empty() ? nlohmann::json() : nlohmann::json(o.file)},
                            {"changes", describeChanges(opened, host->project(), host->controls())},
                            {"values", valueChanges(opened, host->project(), host->controls())}};
        if (o.timing) {
            j["timing_ms"] = {{"median", median(result.runMs)},
                              {"min", *std::min_element(result.runMs.begin(), result.runMs.end())},
                              {"runs", o.repeat}};
        }
        say << j.dump(2) << "\n";
        return;
    }
    if (o.quiet) return;
    say << "wrote " << o.out << " (" << width << "x" << height << ")\n";
    say << doneLine(1, msSince(begin) / 1000, o.out) << "\n";
    if (o.timing) {
        // Within this process (loading the program itself is before it): set-up to the render,
        // the host's frame work (worlds, input layer, checks), the module's commands, the PNG.
        double moduleMs = 0;
        for (double ms : result.runMs) moduleMs += ms;
        char phases[160];
        std::snprintf(phases, sizeof phases,
                      "phases: start-up %.3f ms, buffers %.3f ms, render %.3f ms, encode and write %.3f ms\n", startMs,
                      result.hostMs, moduleMs, writeMs);
        say << phases;
        // Last, as it always was: scripts read it from the end.
        double fastest = *std::min_element(result.runMs.begin(), result.runMs.end());
        char line[128];
        std::snprintf(line, sizeof line, "render: median %.3f ms, min %.3f ms over %d runs\n", median(result.runMs),
                      fastest, o.repeat);
        say << line;
    }
}

}  // namespace

void addRenderCommand(CLI::App& app, const std::string& modulePath) {
    auto o = std::make_shared<RenderOptions>();
    auto* cmd = app.add_subcommand(
        "render", "render a frame into a PNG, or frames into numbered PNGs, a video or a raw stream; nothing is "
                  "written back to FILE");
    cmd->footer("Examples:\n  spanlet-host render curve.json --out curve.png\n"
                "  spanlet-host render curve.json --frames 0-47 --out frames/curve_[####].png\n"
                "  spanlet-host render curve.json --out curve.mp4        (the whole composition; .mov keeps alpha)\n"
                "  spanlet-host render curve.json --frames 0-239 --skip-existing --out /shared/c_[####].png\n"
                "  spanlet-host render curve.json --frames 0-47 --out - --format rgba | ffmpeg -f rawvideo ...\n"
                "  spanlet-host render --size 960x540 --set Mode=Pipe --set \"Line Width=12\" --out pipe.png\n"
                "  spanlet-host render curve.json --downsample 1/2 --out half.png   (the same drawing, half the size)");
    cmd->add_option("FILE", o->file, "the project (default: a fresh default project)");
    cmd->add_option("--size", o->size, "layer size WxH (default: the input image's, else the project's or 1920x1080); on a project it "
                    "changes the frame, not the drawing: --scale gives a smaller picture of the same drawing")->type_name("WxH");
    cmd->add_option("--downsample", o->downsample,
                    "resolution N/D; the frame is ceil(W*N/D) x ceil(H*N/D): a smaller picture of the same drawing")
        ->capture_default_str()->type_name("N/D");
    cmd->add_option("--input", o->input, "the layer's pixels (PNG); default: transparent black")->type_name("LAYER.png");
    cmd->add_option("--background", o->background, "draw the frames over this colour: " + colorForms(true) +
                    " (default: none, transparent where nothing is drawn)")->type_name("COLOUR");
    cmd->add_option("--scale", o->scale, "F, 0 to 1: the same drawing F times the size (as --downsample)")
        ->type_name("F")
        ->excludes("--downsample");
    cmd->add_option("--set", o->assignments, "NAME=VALUE applied on top of the project as set does (one a use, repeatable)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("NAME=VALUE");
    cmd->add_option("--out,-o", o->out,
                    "the PNG to write (8-bit RGBA, straight alpha; - for standard output), an existing file replaced "
                    "unless -n; for a range a pattern with [####] or %04d, a video .mp4 (H.264), .mov (ProRes 4444, "
                    "alpha), .webm (VP9, alpha), .gif, .png with --apng, or - with --format for raw frames")
        ->type_name("OUT")
        ->required();
    cmd->add_option("--png-compression", o->compression,
                    "fast (the default), default (libpng's own: smaller, about 4x slower) or small (slowest); "
                    "the pixels are the same")
        ->capture_default_str()->type_name("LEVEL");
    cmd->add_option("--at", o->at, "the still's time: a frame, seconds with s, or HH:MM:SS:FF (default: the first frame)")
        ->type_name("TIME");
    CLI::Option* frames = cmd->add_option("--frames", o->frames, "frames A-B, A, or lists 0-10,20,30-40 (default: the first frame for a "
                                           "single file, else the whole composition)")
        ->type_name("A-B[,C,...]");
    cmd->add_option("--every", o->every, "every K-th frame of each range")->capture_default_str()->type_name("K");
    cmd->add_option("--jobs,-j", o->jobs, "worker processes (default: one per core)")->type_name("N");
    CLI::Option* crf = cmd->add_option("--crf", o->crf, "video quality, lower is better: .mp4 0 to 51 (default 18), "
                                       ".webm 0 to 63 (default 30)")->type_name("N");
    cmd->add_option("--preset", o->video.preset, "x264's speed for .mp4: ultrafast, superfast, veryfast, faster, fast, "
                    "medium (the default), slow, slower, veryslow, placebo")->type_name("NAME");
    cmd->add_option("--loop", o->video.plays, "how often a .gif or an animated .png plays: 0 for ever (the default), "
                    "1 once, N times")->type_name("N");
    cmd->add_flag("--skip-existing", o->skipExisting,
                  "leave frames whose file exists or that another process claimed, so several processes or "
                  "machines can share one sequence");
    cmd->add_option("--claim-timeout", o->claimTimeout, "a claim older than this is abandoned and taken over (600s, 10m, 1h)")
        ->capture_default_str()
        ->type_name("TIME");
    cmd->add_flag("--hash", o->hash, "print \"frame N: HASH\" (XXH3-64 of the straight RGBA bytes) per frame");
    cmd->add_flag("--apng", o->apng, "with --out NAME.png and a range: one animated PNG");
    cmd->add_option("--format", o->format, "with --out -: raw frames, rgba (default) or bgra, straight alpha")
        ->type_name("rgba|bgra");
    cmd->add_option("--repeat", o->repeat, "render the frame K times")->capture_default_str()->type_name("K");
    addOverwriteFlags(*cmd, &o->overwrite);
    cmd->add_flag("--quiet,-q", o->quiet, "print nothing but errors (and no progress line)");
    cmd->add_flag("--json", o->json, "one JSON object: what was written, the module's result, the notes, what --set changed; "
                                     "for a range the frames written with their time and XXH3-64 hash");
    cmd->add_flag("--timing", o->timing, "print the median and minimum time of the module's render command");
    cmd->add_option("--row-padding", o->rowPadding, "extra bytes after each world row (tests)")->group("");
    cmd->callback([&modulePath, o, frames, crf] {
        o->framesGiven = frames->count() > 0;
        if (crf->count() > 0) o->video.crf = o->crf;
        if (!o->background.empty()) o->behind = {FrameBackground::Kind::Color, parseColorText(o->background, true, "--background")};
        runRender(modulePath, *o);
    });
}

}  // namespace hostsim::cli
