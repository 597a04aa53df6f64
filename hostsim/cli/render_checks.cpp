// What render checks and says before it draws: the output's kind and whether it may be replaced,
// --scale as a downsample, and the notes a user needs (a point off the frame, an input not shown).
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <numeric>
#include <nlohmann/json.hpp>

#include "files/atomic_file.h"
#include "cli/commands.h"
#include "cli/render_options.h"
#include "project/values.h"
#include "render/overwrite.h"

namespace hostsim::cli {

namespace {

// A dot before the last slash belongs to a folder: "run.v2/frame" has no extension, while
// "a/Frame.PNG" gives ".png".
std::string lowerExtension(const std::string& path) {
    const auto slash = path.find_last_of('/');
    const auto dot = path.find_last_of('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
    std::string ext = path.substr(dot);
    // Goes through unsigned char because tolower is undefined for negative values, which bytes of
    // non-ASCII names can be.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    return ext;
}

}  // namespace

void addOverwriteFlags(CLI::App& cmd, OverwritePolicy* policy, bool asks) {
    auto* yes = cmd.add_flag_callback("-y,--overwrite", [policy] { *policy = OverwritePolicy::Always; },
                                      asks ? "replace existing output files without asking (without -y, when standard "
                                             "input and error are a terminal, render asks there and reads the answer "
                                             "from standard input; off a terminal it replaces and names what it replaced)"
                                           : "replace an existing output file");
    auto* no = cmd.add_flag_callback("-n,--no-overwrite", [policy] { *policy = OverwritePolicy::Never; },
                                     "never replace an existing output file; refuse instead");
    yes->excludes(no);
}

AskUser terminalQuestion() {
    // Standard error too: a question no one sees would look like a hang.
    if (!isatty(0) || !isatty(2)) return {};
    return [](const std::string& question) {
        std::cerr << "spanlet-host: " << question << " [y/N] " << std::flush;
        std::string answer;
        if (!std::getline(std::cin, answer)) {
            std::cerr << "\n";
            return false;
        }
        std::transform(answer.begin(), answer.end(), answer.begin(), [](unsigned char c) { return char(std::tolower(c)); });
        return answer == "y" || answer == "yes";
    };
}

void checkOutput(const std::string& out) {
    struct stat st;
    // Streams take the PNG whatever their name (/dev/stdout, /dev/null, a FIFO): nothing is replaced.
    if (writesToStandardOutput(out) || (::stat(out.c_str(), &st) == 0 && (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode))))
        return;
    // A folder first, whatever its name: "no extension" would send the user looking for the wrong fault.
    const bool exists = ::stat(out.c_str(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode)) throw Error("--out '" + out + "' is a directory; name a .png file in it");
    const std::string ext = lowerExtension(out);
    if (ext != ".png") {
        throw Error("--out '" + out + "': " + (ext.empty() ? "no extension" : ext + " is not a kind spanlet-host writes") +
                    "; it writes .png (8-bit RGBA, straight alpha) and - (the PNG to standard output)");
    }
}

void checkSequencePattern(const std::string& pattern) {
    const std::string ext = lowerExtension(pattern);
    if (ext == ".png") return;
    // The frames' names end as the pattern does: writing PNG bytes under another kind's name
    // would hand every reader of the sequence a file that is not what it says.
    throw Error("--out '" + pattern + "': " + (ext.empty() ? "no extension" : ext + " frames are not a kind spanlet-host writes") +
                "; a sequence is .png frames (8-bit RGBA, straight alpha), e.g. frame_[####].png; one file of all "
                "frames: .mp4, .mov, .webm, .gif, or .png with --apng");
}

// Refuses a directory only. A path that stat cannot reach passes, and whoever opens the file has
// to deal with it.
void requireFile(const std::string& path, const std::string& what) {
    struct stat st;
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        throw Error(what + " '" + path + "' is a directory, not a file");
    }
}

// Gives the factor as a reduced fraction: "0.75" is 750 thousandths, the common divisor with 1000
// is 250, and the result is "3/4". "1" gives "1/1".
std::string scaleAsDownsample(const std::string& text) {
    double f = 0;
    std::size_t used = 0;
    try {
        f = std::stod(text, &used);
    } catch (const std::exception&) {
        // Makes the length test below fail for text that is no number. Empty text passes that test
        // but is refused because its factor is 0.
        used = 0;
    }
    // In thousandths: a host's downsampling is a ratio of whole numbers, at most 1.
    const long thousandths = std::lround(f * 1000);
    // The length test refuses trailing text such as "0.5x". The last test refuses finer steps:
    // "0.3333" is 333.3 thousandths, 0.3 away from 333. The small tolerance is for decimals that
    // binary floating point cannot hold exactly.
    if (used != text.size() || !std::isfinite(f) || thousandths < 1 || thousandths > 1000 ||
        std::fabs(f * 1000 - double(thousandths)) > 1e-6) {
        throw Error("--scale " + text + " is not a factor 0.001 to 1 in thousandths (e.g. 0.5); " +
                    "a host renders at most at full size");
    }
    const long g = std::gcd(thousandths, 1000L);
    return std::to_string(thousandths / g) + "/" + std::to_string(1000 / g);
}

// These are remarks, not errors: the notes are returned in the order of the controls, and an empty
// list means there is nothing to say.
std::vector<std::string> renderNotes(const std::vector<Control>& controls, const EffectInstance& effect, int width,
                                     int height, bool hasInput) {
    std::vector<std::string> notes;
    for (const Control& c : controls) {
        if (c.type == ControlType::Point) {
            const A_FloatPoint p = currentValue(c, effect).point;
            // The far edges still count as inside: on a 1920x1080 layer a point at 1920, 1080 gets
            // no note, but one at 1921 does.
            if (p.x < 0 || p.y < 0 || p.x > width || p.y > height) {
                notes.push_back(c.path + " " + formatValue(c, currentValue(c, effect)) + " is outside the " +
                                std::to_string(width) + "x" + std::to_string(height) +
                                " layer, so part of the drawing falls off the frame (points are layer pixels: "
                                "--size changes the frame, not the drawing; --scale or --downsample renders a "
                                "smaller picture of the same drawing)");
            }
        }
        // The control is found by its exact label, so renaming it in the module would silence this
        // note. Without an input there is no layer to miss.
        if (hasInput && c.type == ControlType::Checkbox && c.label == "Composite Over Original" &&
            currentValue(c, effect).integer == 0) {
            notes.push_back("the --input layer is not shown: Composite Over Original is off, so the drawing replaces "
                            "the layer; --set \"Composite Over Original=on\" draws over it");
        }
    }
    return notes;
}

// --skip-existing replaces nothing: the one file of a still or a video that is there already is
// kept whole and nothing is rendered, whatever -n or a terminal would say (a sequence's frames are
// skipped one by one in the range loop). True when so, having said it.
bool keptWhole(const RenderOptions& o, bool oneFile) {
    if (!o.skipExisting || !oneFile || existingFile(o.out).count == 0) return false;
    if (o.json) {
        std::cout << nlohmann::json{{"out", o.out}, {"kept", o.out}, {"frames_written", 0}, {"replaced", 0}}.dump(2)
                  << "\n";
    } else if (!o.quiet) {
        // With --hash standard output holds hash lines only; none is written.
        (o.hash ? std::cerr : std::cout) << "kept the existing file " << o.out
                                         << " (--skip-existing replaces nothing); nothing was rendered\n";
    }
    return true;
}

}  // namespace hostsim::cli
