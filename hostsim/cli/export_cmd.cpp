// spanlet-host export: the project as an ffmpeg command line or an MLT document, through the frei0r plugin.
#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "export/ffmpeg_export.h"
#include "export/mlt_export.h"
#include "files/atomic_file.h"
#include "files/project_lock.h"
#include "project/color_text.h"
#include "render/overwrite.h"

namespace hostsim::cli {

namespace {

namespace fs = std::filesystem;

// Turns a project into something another host can render: an ffmpeg command line on standard
// output, or an MLT document on disk. requestFor checks the options, finds the frei0r plugin and
// loads the project, gathering it all into one ExportRequest; the callback then passes that to
// ffmpegExportLine or writeMlt. The overwrite choice takes two routes: for ffmpeg it travels
// inside the request, while for MLT it is settled here before the file is written.
struct ExportOptions {
    std::string file;
    std::string to;
    std::string out;
    std::string layerColor;
    std::string pluginFolder;
    OverwritePolicy overwrite = OverwritePolicy::Default;
};

// Installed, the plugin is in <prefix>/lib/frei0r-1 beside <prefix>/bin; in the build tree, in
// <build>/frei0r beside <build>/bin.
std::string pluginFolderBesideTool() {
    // The error_code overloads report a missing or unreadable path as "not found" instead of
    // throwing, so the search can go on to the next candidate and end in the message below.
    std::error_code ec;
    // On Linux this link names the running executable, so the search depends on neither the
    // current folder nor PATH.
    const fs::path bin = fs::read_symlink("/proc/self/exe", ec).parent_path();
    const fs::path candidates[] = {bin / ".." / "lib" / "frei0r-1", bin / ".." / "frei0r"};
    for (const fs::path& dir : candidates) {
        // The first match wins, so an installed plugin is preferred to one from a build tree. The
        // ".." is resolved here: a tool in /usr/bin yields /usr/lib/frei0r-1.
        if (fs::is_regular_file(dir / "spanlet.so", ec)) return fs::weakly_canonical(dir, ec).string();
    }
    throw Error("no spanlet.so (the frei0r plugin) in " + candidates[0].lexically_normal().string() + " or " +
                candidates[1].lexically_normal().string() + "; name its folder with --frei0r-path DIR");
}

std::string checkedPluginFolder(const std::string& given) {
    // Only an empty option starts the search. A folder that was named must hold the plugin itself,
    // with no falling back to the default places.
    if (given.empty()) return pluginFolderBesideTool();
    std::error_code ec;
    if (!fs::is_regular_file(fs::path(given) / "spanlet.so", ec)) {
        throw Error("--frei0r-path " + given + " holds no spanlet.so (the frei0r plugin, installed in <prefix>/lib/frei0r-1)");
    }
    return fs::absolute(given).lexically_normal().string();
}

ExportRequest requestFor(const std::string& modulePath, const ExportOptions& o) {
    // The checks that need only the options and the file system come first, so a mistyped option
    // fails before the module is loaded.
    if (o.to != "ffmpeg" && o.to != "mlt") throw Error("--to " + o.to + " is not a host exported to; use ffmpeg or mlt");
    requireFile(o.file, "project");
    if (sameFile(o.out, o.file)) throw Error("--out '" + o.out + "' is the project itself; writing there would replace it");
    ExportRequest r;
    r.pluginFolder = checkedPluginFolder(o.pluginFolder);
    // Without --layer-color the field keeps the default that ExportRequest gives it.
    if (!o.layerColor.empty()) r.layerColor = parseColorText(o.layerColor, true, "--layer-color");
    auto host = startHost(modulePath);
    Project project;
    {
        // The shared lock covers just the read and is released at the end of this block. The host
        // is started beforehand because loadProject needs its controls.
        ProjectLock lock(o.file, LockMode::Shared);
        project = loadProject(o.file, host->controls());
    }
    const Layer& layer = effectLayer(project);
    // Made absolute so that the exported result still finds the project when it is run from
    // another folder. The size comes from the effect's layer, the timing from the composition.
    r.project = fs::absolute(o.file).lexically_normal().string();
    r.width = layer.width;
    r.height = layer.height;
    r.timeline = project.comp.timeline;
    r.out = o.out;
    // Whatever is neither Always nor Never, so also a command without an overwrite flag, becomes
    // Ask.
    r.overwrite = o.overwrite == OverwritePolicy::Always  ? ExportOverwrite::Always
                  : o.overwrite == OverwritePolicy::Never ? ExportOverwrite::Never
                                                          : ExportOverwrite::Ask;
    return r;
}

// As render writes its outputs: -n refuses, -y replaces, a terminal is asked, a script replaces
// and hears what.
void writeMlt(const ExportRequest& r, OverwritePolicy policy) {
    // Looked up before the write, because afterwards a file would be there in either case; the
    // count then decides whether a replacement is reported.
    const ExistingOutputs existing = existingFile(r.out);
    decideOverwrite(existing, r.out, policy, terminalQuestion());
    writeTextFileSafely(r.out, mltDocument(r));
    if (existing.count) std::cout << replacedLine(existing) << "\n";
    std::cout << "wrote " << r.out << " (" << r.timeline.durationFrames << " frames, " << r.width << "x" << r.height
              << " at " << formatFrameRate(r.timeline.rate) << " fps); melt finds the filter with FREI0R_PATH="
              << r.pluginFolder << "\n";
}

}  // namespace

void addExportCommand(CLI::App& app, const std::string& modulePath) {
    auto o = std::make_shared<ExportOptions>();
    auto* cmd = app.add_subcommand("export", "render the project in another host, through the frei0r plugin");
    cmd->footer(
        "Examples:\n  spanlet-host export curve.json --to ffmpeg --out frames/f_[####].png | sh\n"
        "  spanlet-host export curve.json --to mlt --out curve.mlt");
    cmd->add_option("PROJECT", o->file, "the project file")->required();
    cmd->add_option("--to", o->to, "ffmpeg: print the command line; mlt: write an MLT document (melt, Kdenlive, Shotcut)")
        ->required()
        ->type_name("HOST");
    cmd->add_option("--out", o->out,
                    "ffmpeg: a .png frame pattern, a video (.mp4, .mov, .webm, .gif) or - (raw RGBA); mlt: the document")
        ->required();
    cmd->add_option("--layer-color", o->layerColor,
                    "the layer the effect is on, as a solid of this colour (Composite Over Original shows it; "
                    "default transparent): " + colorForms(true));
    cmd->add_option("--frei0r-path", o->pluginFolder,
                    "the folder holding spanlet.so (default: lib/frei0r-1 or the build's frei0r/ beside bin/)")
        ->type_name("DIR");
    addOverwriteFlags(*cmd, &o->overwrite);
    cmd->callback([&modulePath, o] {
        const ExportRequest r = requestFor(modulePath, *o);
        if (o->to == "ffmpeg") {
            // This output is meant to be piped into sh, as the footer shows, so nothing but the
            // command line may go to standard output on this path.
            std::cout << ffmpegExportLine(r) << "\n";
        } else {
            writeMlt(r, o->overwrite);
        }
    });
}

}  // namespace hostsim::cli
