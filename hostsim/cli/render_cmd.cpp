// spanlet-host render: one frame of a project, or of a fresh default one, into a PNG.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <optional>

#include "cli/commands.h"
#include "effect_commands.h"
#include "png_io.h"
#include "project.h"
#include "render_host.h"
#include "user_actions.h"

namespace hostsim::cli {

namespace {

struct RenderOptions {
    std::string file;
    std::string size;
    std::string downsample = "1/1";
    std::string input;
    std::vector<std::string> assignments;
    std::string out;
    int repeat = 1;
    bool timing = false;
    std::size_t rowPadding = 0;
};

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void runRender(const std::string& modulePath, const RenderOptions& o) {
    if (o.repeat < 1) throw Error("--repeat " + std::to_string(o.repeat) + " is not a number of runs (1 or more)");
    if (o.rowPadding > 4096) {
        throw Error("--row-padding " + std::to_string(o.rowPadding) + " is outside 0 to 4096 bytes");
    }
    RenderSettings settings;
    settings.downsample = parseDownsample(o.downsample);
    settings.repeat = o.repeat;
    settings.rowPadding = o.rowPadding;
    std::optional<Image> input;
    if (!o.input.empty()) input = readPng(o.input);
    settings.input = input ? &*input : nullptr;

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
    if (!o.file.empty()) {
        LoadNotes notes;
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
    std::vector<std::string> notes;
    setControls(*host, o.assignments, &notes);
    const EffectInstance effect = evaluatedEffect(host->project(), host->controls(), &notes);
    for (const std::string& note : notes) std::cerr << "spanlet-host: note: " << note << "\n";

    RenderResult result = renderFrame(*host, effect, settings);
    if (result.report.result != PF_Err_NONE) {
        throw Error("render failed: the module returned error " + describeError(result.report.result) +
                    "; nothing was written");
    }
    if (!isClean(result.report)) {
        throw Error("render left things behind, nothing was written:\n" + leftoverSummary(result.report));
    }
    writePng(o.out, result.output);
    std::cout << "wrote " << o.out << " (" << result.output.width << "x" << result.output.height << ")\n";
    if (o.timing) {
        double fastest = *std::min_element(result.runMs.begin(), result.runMs.end());
        std::printf("render: median %.3f ms, min %.3f ms over %d runs\n", median(result.runMs), fastest, o.repeat);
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
    cmd->add_option("--size", o->size, "layer size WxH (default: the input image's, else the project's or 1920x1080)")->type_name("WxH");
    cmd->add_option("--downsample", o->downsample, "resolution N/D; the frame is ceil(W*N/D) x ceil(H*N/D)")
        ->capture_default_str()->type_name("N/D");
    cmd->add_option("--input", o->input, "the layer's pixels (PNG); default: transparent black")->type_name("LAYER.png");
    cmd->add_option("--set", o->assignments, "NAME=VALUE applied on top of the project as set does (repeatable)")->type_name("NAME=VALUE");
    cmd->add_option("--out", o->out, "the PNG to write (8-bit RGBA, straight alpha)")->type_name("OUT.png")->required();
    cmd->add_option("--repeat", o->repeat, "render the frame K times")->capture_default_str()->type_name("K");
    cmd->add_flag("--timing", o->timing, "print the median and minimum time of the module's render command");
    cmd->add_option("--row-padding", o->rowPadding, "extra bytes after each world row (tests)")->group("");
    cmd->callback([&modulePath, o] { runRender(modulePath, *o); });
}

}  // namespace hostsim::cli
