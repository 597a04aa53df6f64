// ffmpeg through the frei0r plugin: source, chain, encoding, and the shell line.
#include "export/ffmpeg_export.h"

#include <cstdio>

#include "render/video_out.h"
#include "support/error.h"
#include "support/shell_words.h"

namespace hostsim {

namespace {

// The width the plugin sees: rows of a multiple of 64 pixels are never repacked.
constexpr int kUnpaddedWidthStep = 64;

std::string rateText(FrameRate rate) { return std::to_string(rate.num) + "/" + std::to_string(rate.den); }

bool endsWithPng(const std::string& path) { return extensionOf(path) == ".png"; }

// After the chain: the encoder's options and the output. A video's own filters go on the end of
// the chain (a graph of several chains makes it -filter_complex, *graph).
std::vector<std::string> outputArguments(const ExportRequest& r, std::string* chain, bool* graph) {
    if (r.out == "-") return {"-f", "rawvideo", "-pix_fmt", "rgba", "-"};
    if (auto kind = videoKindFor(r.out, false)) {
        std::vector<std::string> a = videoEncoderArguments(*kind);
        if (a.size() >= 2 && (a[0] == "-vf" || a[0] == "-filter_complex")) {
            *chain += "," + a[1];
            *graph = a[0] == "-filter_complex";
            a.erase(a.begin(), a.begin() + 2);
        }
        a.push_back(r.out);
        return a;
    }
    if (hasFramePattern(r.out)) {
        if (!endsWithPng(r.out)) throw Error("--out " + r.out + ": a frame pattern writes .png frames only (e.g. frames/f_[####].png)");
        return {"-c:v", "png", "-pix_fmt", "rgba", "-f", "image2", "-start_number", std::to_string(r.timeline.startFrame),
                printfFramePattern(r.out)};
    }
    if (endsWithPng(r.out)) {
        if (r.timeline.durationFrames != 1) {
            throw Error("--out " + r.out + " names one file but the project has " + std::to_string(r.timeline.durationFrames) +
                        " frames; put the frame number in the name ([####] or %04d, e.g. frame_[####].png) or write a video "
                        "(.mp4, .mov, .webm, .gif)");
        }
        // One image, its name as it stands: '%' is literal to the image writer with -update.
        return {"-c:v", "png", "-pix_fmt", "rgba", "-f", "image2", "-update", "1", r.out};
    }
    throw Error("--out " + r.out + " is not an output ffmpeg is given here; use a .png frame pattern (f_[####].png), "
                "a video (.mp4, .mov, .webm, .gif) or - for raw RGBA on standard output");
}

}  // namespace

std::string hexColorWithAlpha(const std::optional<PF_Pixel>& color) {
    const PF_Pixel c = color.value_or(PF_Pixel{0, 0, 0, 0});
    char text[16];
    std::snprintf(text, sizeof text, "0x%02X%02X%02X%02X", c.red, c.green, c.blue, c.alpha);
    return text;
}

std::string ffmpegQuoted(const std::string& text) {
    // Words of these characters mean the same quoted or not, at every level; the rest are quoted
    // as the shell quotes, which is ffmpeg's rule too, character for character.
    const bool plain = !text.empty() && text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"
                                                               "0123456789_./+-@") == std::string::npos;
    return plain ? text : shellQuote(text);
}

std::string frei0rFilterChain(const ExportRequest& r) {
    const FrameRate rate = r.timeline.rate;
    const long long millisecondBase = 1000LL * rate.num;
    std::string chain = "settb=" + std::to_string(rate.den) + "/" + std::to_string(millisecondBase) + ",setpts=N";
    const int padded = (r.width + kUnpaddedWidthStep - 1) / kUnpaddedWidthStep * kUnpaddedWidthStep;
    if (padded != r.width) chain += ",pad=" + std::to_string(padded) + ":ih:0:0:color=black@0";
    // The path goes through three readings: frei0r's list of parameters (split at '|'), the filter's
    // options (split at ':'), and the graph (split at ',' and ';'); each takes one level of quotes.
    chain += ",frei0r=filter_name=spanlet:filter_params=" + ffmpegQuoted(ffmpegQuoted(ffmpegQuoted(r.project)));
    if (padded != r.width) chain += ",crop=" + std::to_string(r.width) + ":ih:0:0";
    return chain + ",settb=" + std::to_string(rate.den) + "/" + std::to_string(rate.num) + ",setpts=N";
}

std::vector<std::string> ffmpegExportArguments(const ExportRequest& r) {
    std::vector<std::string> a = {"-hide_banner", "-loglevel", "error"};
    if (r.overwrite == ExportOverwrite::Always) a.push_back("-y");
    if (r.overwrite == ExportOverwrite::Never) a.push_back("-n");
    const std::string source = "color=c=" + hexColorWithAlpha(r.layerColor) + ":s=" + std::to_string(r.width) + "x" +
                               std::to_string(r.height) + ":r=" + rateText(r.timeline.rate) + ",format=rgba,trim=end_frame=" +
                               std::to_string(r.timeline.durationFrames);
    // The source ends with the composition: a filter that waits for the end (.gif's palette) would
    // otherwise buffer frames for ever.
    a.insert(a.end(), {"-f", "lavfi", "-i", source, "-frames:v", std::to_string(r.timeline.durationFrames)});
    std::string chain = frei0rFilterChain(r);
    bool graph = false;
    const std::vector<std::string> output = outputArguments(r, &chain, &graph);
    a.insert(a.end(), {graph ? "-filter_complex" : "-vf", chain});
    a.insert(a.end(), output.begin(), output.end());
    return a;
}

std::string ffmpegExportLine(const ExportRequest& r) {
    std::vector<std::string> argv = ffmpegExportArguments(r);
    argv.insert(argv.begin(), "ffmpeg");
    return "FREI0R_PATH=" + shellWord(r.pluginFolder) + " " + shellLine(argv);
}

}  // namespace hostsim
