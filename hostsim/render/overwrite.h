// Whether a render may replace the files it would write: what is there, and what to do about it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "project/frame_list.h"

namespace hostsim {

// -y/--overwrite and -n/--no-overwrite, as ffmpeg users expect; Default is the command's own.
enum class OverwritePolicy { Default, Always, Never };

// The outputs that exist as files now, which writing would replace: how many, the first and the
// last (in frame order). FIFOs and devices are written through and replace nothing.
struct ExistingOutputs {
    std::size_t count = 0;
    std::string first, last;
};

// The one file a still or a video writes.
ExistingOutputs existingFile(const std::string& path);
// The frames' files of a sequence: one listing of the pattern's folder, not a look per frame.
ExistingOutputs existingFrameFiles(const std::string& pattern, const FrameList& frames);

// Asks the user a yes/no question; true for yes. Given only where someone can answer.
using AskUser = std::function<bool(const std::string& question)>;

// Goes on, or throws Error saying what is kept and that nothing was written: Always replaces;
// Never refuses when anything exists; Default asks (ask set: a terminal) and replaces when told
// yes, and replaces without asking when there is no one to ask (scripts, the farm).
void decideOverwrite(const ExistingOutputs& existing, const std::string& out, OverwritePolicy policy, const AskUser& ask);

// What the render's output says of what it replaced ("replaced the existing file a.png", "replaced
// 12 existing files, f_0000.png to f_0011.png"); "" when nothing.
std::string replacedLine(const ExistingOutputs& existing);

}  // namespace hostsim
