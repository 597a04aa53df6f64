// What render says when a stop ends a range: how far it got, and the command that goes on from
// there, quoted so that it can be pasted into a shell as it is.
#include <algorithm>
#include <iostream>

#include "cli/commands.h"
#include "farm/job.h"
#include "support/count_text.h"
#include "support/shell_words.h"
#include "support/own_command_line.h"
#include "support/utf_text.h"

namespace hostsim::cli {

namespace {

// words without each use of the options named (and the value that follows one that takes it).
std::vector<std::string> without(const std::vector<std::string>& words, const std::vector<std::string>& flags,
                                 const std::vector<std::string>& valued) {
    std::vector<std::string> kept;
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& w = words[i];
        const std::string name = w.substr(0, w.find('='));
        if (std::find(flags.begin(), flags.end(), w) != flags.end()) continue;
        if (std::find(valued.begin(), valued.end(), name) != valued.end()) {
            if (name == w) ++i;  // "--frames 0-9": its value is the next word
            continue;
        }
        kept.push_back(w);
    }
    return kept;
}

}  // namespace

void reportRangeStop(const RangeStopped& stop, RangeOutput output, const std::string& out,
                     const std::vector<int>& frames, int every) {
    std::vector<std::string> words = rememberedArguments();
    std::string said = std::string(stop.what()) + " after " + std::to_string(stop.counts.rendered + stop.counts.skipped) +
                       " of " + countOf((long long)stop.counts.total, "frame");
    std::string next;
    if (output == RangeOutput::Sequence) {
        // The frames in place are kept: --skip-existing goes on with the others (and replacing
        // them, -y, is what it must not do).
        said += "; the frames already in place stay";
        words = without(words, {"-y", "--overwrite", "--skip-existing"}, {});
        words.push_back("--skip-existing");
        next = "to resume: ";
    } else if (output == RangeOutput::Stream) {
        said += " streamed";
        const std::vector<int> rest(frames.begin() + std::ptrdiff_t(std::min(stop.counts.rendered, frames.size())), frames.end());
        words = without(words, {}, {"--frames", "--every"});
        // Runs at the step they were taken at keep the command short: one argument of a frame
        // each could pass the 128 KiB a single argument may have, and the command would not run.
        words.insert(words.end(), {"--frames", frameListText(rest, every)});
        if (every > 1) words.insert(words.end(), {"--every", std::to_string(every)});
        next = "to stream the rest: ";
    } else {
        said += "; nothing of '" + out + "' was written (a video is kept only when it is whole)";
        next = "to render it again: ";
    }
    std::cerr << "spanlet-host: " << printable(said) << "\nspanlet-host: " << next << printable(shellLine(words)) << "\n";
}

}  // namespace hostsim::cli
