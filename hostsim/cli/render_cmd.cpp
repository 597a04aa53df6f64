// spanlet-host render: a frame of a project, or of a fresh default one, into a PNG; frame ranges
// into numbered PNGs, a video or a raw stream. This file: the options and the steps every render
// takes before its frames (render_still.cpp, render_range_cmd.cpp).
#include <filesystem>
#include <iostream>
#include <optional>

#include "actions/effect_commands.h"
#include "actions/key_actions.h"
#include "actions/user_actions.h"
#include "cli/render_options.h"
#include "files/png_io.h"
#include "files/project_lock.h"
#include "project/color_text.h"
#include "project/project.h"
#include "render/overwrite.h"
#include "support/own_command_line.h"
#include "support/utf_text.h"

namespace hostsim::cli {

namespace {

// The frame's size where it is known before the project is read: --size, else the input's.
std::optional<std::pair<int, int>> knownSize(const RenderOptions& o, const std::optional<PngSize>& input) {
    // --size wins over the image: a 640x480 input with --size 960x540 gives a 960x540 layer. An
    // empty result leaves the size to the project or the defaults.
    if (!o.size.empty()) {
        int w, h;
        parseSize(o.size, &w, &h);
        return std::pair{w, h};
    }
    if (input) return std::pair{input->width, input->height};
    return std::nullopt;
}

// Everything render reads from its options before the module is loaded; input gets the
// --input image's size (its header alone: the pixels go straight into the input world later).
RenderSettings settingsFor(const RenderOptions& o, std::optional<PngSize>* input) {
    RenderSettings settings;
    // Both options end as the N/D text that parseDownsample reads: --scale 0.5 is 500 thousandths,
    // divided by the gcd 500 to "1/2".
    settings.downsample = parseDownsample(o.scale.empty() ? o.downsample : scaleAsDownsample(o.scale));
    settings.repeat = o.repeat;
    settings.rowPadding = o.rowPadding;
    // Has to come before knownSize, which reads the image's size through *input.
    if (!o.input.empty()) *input = readPngSize(o.input);
    settings.inputPath = o.input;
    std::optional<std::pair<int, int>> size = knownSize(o, *input);
    // Without FILE the project will be a fresh one, so its default size is known already. With
    // FILE but neither --size nor --input, the size stays unknown because the project is read
    // later.
    if (!size && o.file.empty()) size = std::pair{ProjectSettings{}.width, ProjectSettings{}.height};
    // -1 stands for an unknown size; otherwise the argument is the pixel count after downsampling,
    // e.g. 960 * 540 = 518400 for 1920x1080 at 1/2. The cast makes the product a long long, so two
    // large sides cannot overflow int.
    useHugePagesForMalloc(!size ? -1
                                : static_cast<long long>(scaledSize(size->first, settings.downsample)) *
                                      scaledSize(size->second, settings.downsample));
    return settings;
}

// "render Line Width=5": the shell split a name at its space and "Width=5" became FILE.
void refuseSplitName(const Host& host, const RenderOptions& o) {
    // In "--set Line Width=5" the option takes "Line" alone and "Width=5" lands in FILE, so the
    // mistake shows as an equals sign in FILE together with at least one --set.
    if (o.file.find('=') == std::string::npos || o.assignments.empty()) return;
    const std::string hint = quoteHint(host.controls(), o.assignments.back(), o.file);
    if (!hint.empty()) throw Error(hint);
    // A project's name may itself contain an equals sign, so a path that exists passes. With ec, a
    // failed lookup counts as not existing instead of throwing a filesystem exception.
    std::error_code ec;
    if (!std::filesystem::exists(o.file, ec)) {
        throw Error("'" + o.file + "' is no project file but looks like NAME=VALUE: --set takes one NAME=VALUE each time: "
                    "--set A=1 --set B=2");
    }
}

// As a host opening the project (or applying the effect) and then changing the controls; the
// layer's size goes into settings.
OpenedRender openForRender(Host& host, const RenderOptions& o, const OutputPlan& plan,
                           const std::optional<PngSize>& input, RenderSettings& settings) {
    // Unlike settingsFor, this fills in no default: an empty size has to stay empty so that the
    // project layer's own size is used below.
    const std::optional<std::pair<int, int>> size = knownSize(o, input);
    refuseSplitName(host, o);
    Project project;
    if (!o.file.empty()) {
        LoadNotes notes;
        // The shared lock covers the load alone: it is local to this block and ends once the
        // project is in memory.
        ProjectLock lock(o.file, LockMode::Shared);
        project = loadProject(o.file, host.controls(), &notes);
    } else {
        ProjectSettings fresh;
        if (size) fresh.width = size->first, fresh.height = size->second;
        project = newProject(host.controls(), fresh);
    }
    // layer refers into the local project, so its size has to be read before that project is moved
    // into the host.
    const Layer& layer = effectLayer(project);
    settings.layerWidth = size ? size->first : layer.width;
    settings.layerHeight = size ? size->second : layer.height;
    host.project() = std::move(project);
    openEffect(host);
    OpenedRender r;
    // A copy taken after openEffect and before setControls, so it still holds the values that
    // --set is about to change.
    r.opened = host.project();
    setControls(host, o.assignments, &r.notes);
    const Timeline& timeline = host.project().comp.timeline;
    // plan.still is also false for --hash, frame patterns, videos and raw streams, so --at is
    // refused with those too.
    if (!o.at.empty() && !plan.still) throw Error("--at TIME is the time of a still; a range takes --frames");
    r.frame = o.at.empty() ? timeline.startFrame : frameInComposition(o.at, timeline);
    // Has to follow setControls and the choice of frame: the effect then holds the --set values as
    // they stand at that frame, and renderNotes judges those.
    r.effect = evaluatedEffect(host.project(), host.controls(), &r.notes, r.frame);
    // Points are compared with the full layer size, not the downsampled one: at 1/2 of 1920x1080 a
    // point at x = 1500 is inside, although the picture is 960 wide.
    for (const std::string& n :
         renderNotes(host.controls(), r.effect, settings.layerWidth, settings.layerHeight, input.has_value())) {
        r.notes.push_back(n);
    }
    return r;
}

// Goes from cheap checks to costly work: options and paths, then the module, then the project,
// then the frames. An Error at one step keeps the later ones from starting, so a new option check
// belongs before startHost. begin is taken first, so a time counted from it includes all of this.
void runRender(const std::string& modulePath, const RenderOptions& o) {
    const auto begin = std::chrono::steady_clock::now();
    refuseOwnFiles(o, o.out, "--out '" + o.out + "'");
    const OutputPlan plan = planOutput(o);
    // The value is not kept; reading it here lets a malformed --claim-timeout stop the command
    // before the module starts.
    parseClaimTimeout(o.claimTimeout);
    if (!o.input.empty()) requireFile(o.input, "--input");
    if (!o.file.empty()) requireFile(o.file, "project");
    std::optional<PngSize> input;
    // Fills input as well as settings; openForRender needs input again for the layer's size and
    // for the note about an --input layer that is not shown.
    RenderSettings settings = settingsFor(o, &input);
    const PngCompression compression = parsePngCompression(o.compression);
    auto host = startHost(modulePath);
    const OpenedRender opened = openForRender(*host, o, plan, input, settings);
    // Notes go to standard error because standard output may be carrying the PNG or raw frames.
    if (!o.quiet) {
        for (const std::string& note : opened.notes) std::cerr << "spanlet-host: note: " << printable(note) << "\n";
    }
    // A range gets no OpenedRender: it works from the host's project, which already has the --set
    // changes, while opened.effect holds one frame's values only.
    if (plan.still) {
        runStill(*host, o, opened, settings, compression, begin);
    } else {
        runRange(*host, o, plan, settings, compression, begin);
    }
}

// The frame: what it shows and at what size.
void addFrameOptions(CLI::App* cmd, RenderOptions* o) {
    cmd->add_option("FILE", o->file, "the project (default: a fresh default project)");
    cmd->add_option("--size", o->size, "layer size WxH (default: the input image's, else the project's or 1920x1080); on a project it "
                    "changes the frame, not the drawing: --scale gives a smaller picture of the same drawing")->type_name("WxH");
    cmd->add_option("--downsample", o->downsample,
                    "resolution N/D; the frame is ceil(W*N/D) x ceil(H*N/D): a smaller picture of the same drawing")
        ->capture_default_str()->type_name("N/D");
    cmd->add_option("--input", o->input, "the layer's pixels (PNG); default: transparent black")->type_name("LAYER.png");
    cmd->add_option("--background", o->background, "draw the frames over this colour: " + colorForms(true) +
                    " (default: none, transparent where nothing is drawn)")->type_name("COLOUR");
    // excludes looks the other option up by name, so --downsample has to be added before this one.
    cmd->add_option("--scale", o->scale, "F, 0 to 1: the same drawing F times the size (as --downsample)")
        ->type_name("F")
        ->excludes("--downsample");
    // Each --set takes exactly one word and TakeAll keeps the values of every use. A second word
    // is therefore left for FILE, which is the case refuseSplitName explains.
    cmd->add_option("--set", o->assignments, "NAME=VALUE applied on top of the project as set does (one a use, repeatable)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("NAME=VALUE");
    cmd->add_option("--out,-o", o->out,
                    "the PNG to write (8-bit RGBA, straight alpha; - for standard output; an existing file is asked "
                    "about on a terminal, see -y and -n); for a range a pattern with [####] or %04d, a video .mp4 "
                    "(H.264), .mov (ProRes 4444, alpha), .webm (VP9, alpha), .gif, .png with --apng, or - with "
                    "--format for raw frames")
        ->type_name("OUT")
        ->required();
    cmd->add_option("--png-compression", o->compression,
                    "fast (the default), default (libpng's own: smaller, about 4x slower) or small (slowest); "
                    "the pixels are the same")
        ->capture_default_str()->type_name("LEVEL");
    // Kept as text: turning it into a frame takes the composition's timeline, which is there only
    // once the project is open.
    cmd->add_option("--at", o->at, "the still's time: a frame, seconds with s, or HH:MM:SS:FF (default: the first frame)")
        ->type_name("TIME");
}

// Ranges: which frames, in how many processes, into which video. Returns the options whose
// being given the callback needs to know: --frames, --crf.
std::pair<CLI::Option*, CLI::Option*> addRangeOptions(CLI::App* cmd, RenderOptions* o) {
    CLI::Option* frames = cmd->add_option("--frames", o->frames, "frames A-B, A, or lists 0-10,20,30-40 (default: the first frame for a "
                                           "single file, else the whole composition)")
        ->type_name("A-B[,C,...]");
    cmd->add_option("--every", o->every, "every K-th frame of each range")->capture_default_str()->type_name("K");
    cmd->add_option("--jobs,-j", o->jobs, "worker processes (default: one per CPU this process may use: its affinity, a cgroup's quota)")->type_name("N");
    // Stored in o->crf, not in o->video; the command's callback copies it over only when the
    // option was given.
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
    return {frames, crf};
}

// What it says, how it times, whether it replaces.
void addReportOptions(CLI::App* cmd, RenderOptions* o) {
    cmd->add_option("--repeat", o->repeat, "render the frame K times")->capture_default_str()->type_name("K");
    addOverwriteFlags(*cmd, &o->overwrite, true);
    cmd->add_flag("--quiet,-q", o->quiet, "print nothing but errors (and no progress line)");
    cmd->add_flag("--json", o->json, "one JSON object: what was written, the module's result, the notes, what --set changed; "
                                     "for a range the frames written with their time and XXH3-64 hash");
    cmd->add_flag("--timing", o->timing, "print the median and minimum time of the module's render command");
    // An empty group name keeps an option out of the help text while it still parses.
    cmd->add_option("--row-padding", o->rowPadding, "extra bytes after each world row (tests)")->group("");
    cmd->add_option("--progress-fd", o->progressFd, "write \"DONE TOTAL\" to this descriptor after each frame (serve)")
        ->group("");
}

}  // namespace

// The options write into *o during parsing, after this function has returned. The callback's copy
// of the shared pointer keeps that object alive. modulePath is captured by reference, so the
// caller's string has to outlive the parse.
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
    addFrameOptions(cmd, o.get());
    const auto [frames, crf] = addRangeOptions(cmd, o.get());
    addReportOptions(cmd, o.get());
    // The init-captures copy the two pointers, since C++17 does not let a lambda capture
    // structured bindings directly. The options themselves belong to cmd.
    cmd->callback([&modulePath, o, frames = frames, crf = crf] {
        // The count tells --frames '' from no --frames at all, which the empty string alone
        // cannot; checkOptions refuses the first.
        o->framesGiven = frames->count() > 0;
        // Left unset unless given, because planOutput refuses a set video.crf when the output is
        // no video.
        if (crf->count() > 0) o->video.crf = o->crf;
        if (!o->background.empty()) o->behind = {FrameBackground::Kind::Color, parseColorText(o->background, true, "--background")};
        runRender(modulePath, *o);
    });
}

}  // namespace hostsim::cli
