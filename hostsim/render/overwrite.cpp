// What a render would replace, and whether it may.
#include "render/overwrite.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "project/comp_time.h"
#include "support/error.h"

namespace hostsim {

namespace {

// A file a write would replace: a regular one, through any links.
bool replaceable(const std::string& path) {
    struct stat st;
    // Any stat failure, such as a missing file or a link whose target is gone, counts as nothing
    // to replace.
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Needs a count of at least 1, since first and last are empty otherwise; decideOverwrite returns
// on a count of 0 before it gets here.
std::string what(const ExistingOutputs& e, const std::string& out) {
    if (e.count == 1) return "'" + e.first + "'";
    return std::to_string(e.count) + " frames of '" + out + "' ('" + e.first + "' to '" + e.last + "')";
}

}  // namespace

ExistingOutputs existingFile(const std::string& path) {
    ExistingOutputs e;
    if (replaceable(path)) e = {1, path, path};
    return e;
}

ExistingOutputs existingFrameFiles(const std::string& pattern, const FrameList& frames) {
    const std::filesystem::path p(pattern);
    // A bare pattern such as f_####.png has an empty parent path, which opendir could not open.
    const std::string folder = p.parent_path().empty() ? "." : p.parent_path().string();
    const std::string filePattern = p.filename().string();
    std::vector<int> found;
    // A folder that cannot be opened leaves dir null: the loop is skipped and the result is a
    // count of 0, not an error.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.c_str()), closedir);
    for (dirent* entry; dir && (entry = readdir(dir.get())) != nullptr;) {
        if (auto frame = frameOfName(filePattern, entry->d_name)) found.push_back(*frame);
    }
    ExistingOutputs e;
    if (found.empty()) return e;
    // readdir returns names in no particular order; first and last below rely on ascending frames.
    std::sort(found.begin(), found.end());
    for (int frame : found) {
        const std::string path = expandFramePattern(pattern, frame);
        // The cheap list test comes first, so only frames this render would write cost a stat.
        if (!frames.contains(frame) || !replaceable(path)) continue;
        // With frames 3, 5 and 9 present, count ends at 3, first names frame 3 and last names
        // frame 9; the gaps between are not reported.
        if (e.count++ == 0) e.first = path;
        e.last = path;
    }
    return e;
}

void decideOverwrite(const ExistingOutputs& existing, const std::string& out, OverwritePolicy policy, const AskUser& ask) {
    if (existing.count == 0 || policy == OverwritePolicy::Always) return;
    const bool one = existing.count == 1;
    // Tested before ask, so Never refuses without a question even where someone could answer.
    if (policy == OverwritePolicy::Never) {
        throw Error(what(existing, out) + (one ? " already exists" : " already exist") + " and -n/--no-overwrite keeps " +
                    (one ? "it" : "them") + "; nothing was written" +
                    (one ? "" : " (--skip-existing renders only the frames that are missing)"));
    }
    if (!ask) return;  // no one to ask: replaced, and the output says so
    if (!ask(what(existing, out) + (one ? " exists; replace it?" : " exist; replace them?"))) {
        throw Error("kept " + what(existing, out) + "; nothing was written (-y replaces without asking" +
                    std::string(one ? ")" : ", --skip-existing renders only the missing frames)"));
    }
}

std::string replacedLine(const ExistingOutputs& e) {
    if (e.count == 0) return "";
    if (e.count == 1) return "replaced the existing file " + e.first;
    return "replaced " + std::to_string(e.count) + " existing files, " + e.first + " to " + e.last;
}

}  // namespace hostsim
