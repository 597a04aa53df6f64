// spanlet-host render: one frame of a project, or of a fresh default one, into a PNG.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>

#include "atomic_file.h"
#include "cli/commands.h"
#include "effect_commands.h"
#include "png_io.h"
#include "project.h"
#include "project_lock.h"
#include "render_host.h"
#include "user_actions.h"
#include "utf_text.h"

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
};

// Each run's time is kept for the median: a bound keeps that list small (800 KB at most) and a
// mistyped count from running for days.
constexpr int kMaxRepeat = 100000;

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
    // By identity, not spelling: links, "./" and hard links name the same file.
    if (!o.file.empty() && sameFile(o.out, o.file)) {
        throw Error("--out '" + o.out + "' is the project '" + o.file +
                    "' itself; writing the frame there would replace the project; choose another --out");
    }
    if (!o.input.empty() && sameFile(o.out, o.input)) {
        throw Error("--out '" + o.out + "' is the --input image '" + o.input +
                    "' itself; writing the frame there would replace the input; choose another --out");
    }
    checkOutput(o.out, o.overwrite);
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
    const EffectInstance effect = evaluatedEffect(host->project(), host->controls(), &notes);
    for (const std::string& n : renderNotes(host->controls(), effect, settings.layerWidth, settings.layerHeight,
                                            input.has_value())) {
        notes.push_back(n);
    }
    if (!o.quiet) {
        for (const std::string& note : notes) std::cerr << "spanlet-host: note: " << printable(note) << "\n";
    }

    const double startMs = msSince(begin);
    RenderResult result = renderFrame(*host, effect, settings);
    if (result.report.result != PF_Err_NONE) {
        throw Error("render failed: the module returned error " + describeError(result.report.result) +
                    "; nothing was written");
    }
    if (!isClean(result.report)) {
        throw Error("render left things behind, nothing was written:\n" + leftoverSummary(result.report));
    }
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
    auto* cmd = app.add_subcommand("render", "render one frame into a PNG; nothing is written back to FILE");
    cmd->footer("Examples:\n  spanlet-host render curve.json --out curve.png\n"
                "  spanlet-host render --size 960x540 --set Mode=Pipe --set \"Line Width=12\" --out pipe.png\n"
                "  spanlet-host render curve.json --downsample 1/2 --out half.png   (the same drawing, half the size)");
    cmd->add_option("FILE", o->file, "the project (default: a fresh default project)");
    cmd->add_option("--size", o->size, "layer size WxH (default: the input image's, else the project's or 1920x1080); on a project it "
                    "changes the frame, not the drawing: --scale gives a smaller picture of the same drawing")->type_name("WxH");
    cmd->add_option("--downsample", o->downsample,
                    "resolution N/D; the frame is ceil(W*N/D) x ceil(H*N/D): a smaller picture of the same drawing")
        ->capture_default_str()->type_name("N/D");
    cmd->add_option("--input", o->input, "the layer's pixels (PNG); default: transparent black")->type_name("LAYER.png");
    cmd->add_option("--scale", o->scale, "F, 0 to 1: the same drawing F times the size (as --downsample)")
        ->type_name("F")
        ->excludes("--downsample");
    cmd->add_option("--set", o->assignments, "NAME=VALUE applied on top of the project as set does (one a use, repeatable)")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->type_name("NAME=VALUE");
    cmd->add_option("--out,-o", o->out, "the PNG to write (8-bit RGBA, straight alpha; - for standard output); "
                    "an existing file is replaced unless -n")->type_name("OUT.png")->required();
    cmd->add_option("--png-compression", o->compression,
                    "fast (the default), default (libpng's own: smaller, about 4x slower) or small (slowest); "
                    "the pixels are the same")
        ->capture_default_str()->type_name("LEVEL");
    cmd->add_option("--repeat", o->repeat, "render the frame K times")->capture_default_str()->type_name("K");
    addOverwriteFlags(*cmd, &o->overwrite);
    cmd->add_flag("--quiet,-q", o->quiet, "print nothing but errors");
    cmd->add_flag("--json", o->json, "one JSON object: what was written, the module's result, the notes, what --set changed");
    cmd->add_flag("--timing", o->timing, "print the median and minimum time of the module's render command");
    cmd->add_option("--row-padding", o->rowPadding, "extra bytes after each world row (tests)")->group("");
    cmd->callback([&modulePath, o] { runRender(modulePath, *o); });
}

}  // namespace hostsim::cli
