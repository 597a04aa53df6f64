// What render makes of its options before the module is loaded: the output's plan and the
// mistakes it refuses; and the checks every rendered frame passes.
#include <unistd.h>

#include <filesystem>

#include "cli/render_options.h"
#include "files/atomic_file.h"

namespace hostsim::cli {

namespace {

// Fails early, before any frame, when the output's folder cannot take files.
void requireFolder(const std::string& out) {
    std::filesystem::path dir = std::filesystem::path(out).parent_path();
    // A bare name such as "out.png" has an empty parent path, which means the current folder.
    if (dir.empty()) dir = ".";
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
        throw Error("cannot write '" + out + "': the folder '" + dir.string() + "' does not exist");
    }
    // Creating a file in a folder takes both write and search permission on it.
    if (access(dir.c_str(), W_OK | X_OK) != 0) {
        throw Error("cannot write '" + out + "': the folder '" + dir.string() + "' is not writable");
    }
}

// What the options say by themselves, whatever the output.
void checkOptions(const RenderOptions& o) {
    if (o.repeat < 1 || o.repeat > kMaxRepeat) {
        throw Error("--repeat " + std::to_string(o.repeat) + " is not a number of runs 1 to " + std::to_string(kMaxRepeat));
    }
    // rowPadding is unsigned, so the upper bound is the only one to check.
    if (o.rowPadding > 4096) {
        throw Error("--row-padding " + std::to_string(o.rowPadding) + " is outside 0 to 4096 bytes");
    }
    if (o.every < 1) throw Error("--every " + std::to_string(o.every) + " is not a step; use 1 (every frame) or more");
    // 0 passes because it is the default, meaning one process per CPU.
    if (o.jobs < 0) throw Error("--jobs " + std::to_string(o.jobs) + " is not a number of processes (1 or more)");
    if (o.json && o.hash) throw Error("--json and --hash both print the report; choose one");
    // Only Always contradicts --skip-existing; Never also keeps what exists, so the two may be
    // combined.
    if (o.skipExisting && o.overwrite == OverwritePolicy::Always) {
        throw Error("-y/--overwrite replaces the frames that exist and --skip-existing keeps them; choose one");
    }
    if (!o.format.empty() && o.format != "rgba" && o.format != "bgra")
        throw Error("--format \"" + o.format + "\" is not rgba or bgra");
    if (!o.format.empty() && o.out != "-") throw Error("--format " + o.format + " is for raw frames: use it with --out -");
    // find_first_not_of gives npos for an empty text and for one of blanks only, so both are
    // refused, but only when --frames was really given.
    if (o.framesGiven && o.frames.find_first_not_of(" \t") == std::string::npos) {
        throw Error("--frames is empty; give frames A-B, A, or a list such as 0-10,20,30-40");
    }
}

}  // namespace

// Hands the pixels on only after two checks: the module reported no error, and it left nothing
// behind. The error comes first, so a failed render is reported as such even if it also left
// things behind. range adds the frame's number to the messages.
World checkedFrame(RenderResult&& result, int frame, bool range) {
    const std::string which = range ? " at frame " + std::to_string(frame) : "";
    if (result.report.result != PF_Err_NONE) {
        throw Error("render failed" + which + ": the module returned error " + describeError(result.report.result) +
                    (range ? "; the frames before it stay, nothing of this one was written" : "; nothing was written"));
    }
    if (!isClean(result.report)) {
        throw Error("render" + which + " left things behind, nothing of it was written:\n" + leftoverSummary(result.report));
    }
    // result is a named reference, so without std::move the whole frame would be copied.
    return std::move(result.output);
}

// Sorts the output into one of four kinds: video, numbered pattern, stream or still. The order
// matters: the video kind is settled first because pattern depends on it, and still is what
// remains when none of the others applies.
OutputPlan planOutput(const RenderOptions& o) {
    checkOptions(o);
    OutputPlan plan;
    // "-" names standard output, so it is not looked up as a video name.
    plan.video = o.out == "-" ? std::nullopt : videoKindFor(o.out, o.apng);
    if (o.apng && plan.video != VideoKind::Apng) throw Error("--apng makes an animated PNG: give --out a .png name");
    if (plan.video) {
        checkVideoOptions(*plan.video, o.video);
    } else if (o.video.crf || !o.video.preset.empty() || o.video.plays != 0) {
        throw Error("--crf, --preset and --loop are for videos (.mp4, .webm, .gif, .png with --apng); --out '" + o.out +
                    "' is none");
    }
    // A video name is not taken for a pattern, even if it contains something like [####].
    plan.pattern = o.out != "-" && !plan.video && hasFramePattern(o.out);
    // "-" is the still's PNG unless raw frames are asked for, by their format or by a range.
    plan.stream = o.out == "-" && (!o.format.empty() || !o.frames.empty() || o.every != 1);
    if ((plan.stream && o.json) || (o.out == "-" && o.hash)) {
        throw Error("--out - writes to standard output, which --json and --hash need; write files instead");
    }
    // --frames or --hash makes even a single .png a range, so "--frames 5 --out a.png" goes
    // through runRange.
    plan.still = !plan.video && !plan.pattern && !plan.stream && o.frames.empty() && !o.hash;
    if (!plan.still && (o.repeat != 1 || o.timing)) {
        throw Error("--repeat and --timing time a still: leave out --frames, --hash and frame patterns");
    }
    if (plan.pattern) checkSequencePattern(o.out);
    // A pattern is not the name of a real file, so its folder is checked instead; checkOutput
    // looks at the named path itself.
    if (plan.pattern || plan.video) {
        requireFolder(o.out);
    } else {
        checkOutput(o.out);
    }
    return plan;
}

// By identity, not spelling: links, "./" and hard links name the same file.
void refuseOwnFiles(const RenderOptions& o, const std::string& path, const std::string& what) {
    // what opens the message, so the caller decides how the path is named. An option that was not
    // given is skipped, as there is no file to compare with.
    if (!o.file.empty() && sameFile(path, o.file)) {
        throw Error(what + " is the project '" + o.file +
                    "' itself; writing the frame there would replace the project; choose another --out");
    }
    if (!o.input.empty() && sameFile(path, o.input)) {
        throw Error(what + " is the --input image '" + o.input +
                    "' itself; writing the frame there would replace the input; choose another --out");
    }
}

}  // namespace hostsim::cli
