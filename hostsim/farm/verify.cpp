// Re-hashing a farm job's frames and comparing images byte for byte.
#include "farm/verify.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>

#include "files/image_hash.h"
#include "project/comp_time.h"
#include "support/error.h"
#include "support/subprocess.h"

namespace hostsim {

namespace {

namespace fs = std::filesystem;

// A folder of the system's temporary space, removed with what it holds.
struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "spanlet-verify-XXXXXX").string();
        // mkdtemp replaces the X's inside pattern itself, so afterwards pattern holds the real
        // name. When this throws, the destructor does not run, and there is no folder to remove.
        if (!mkdtemp(pattern.data())) throw Error(std::string("cannot make a temporary folder: ") + std::strerror(errno));
        path = pattern;
    }
    ~TempDir() {
        // The destructor may run while an Error from renderHere is on its way out; a second
        // exception then would end the program, so removal errors go into ec.
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    // A copy would remove the same folder a second time, or while the other still uses it.
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// found tells a missing file, or a path that is not a regular file, from one that was hashed; the
// result is "" when it is false.
std::string hashOfFile(const std::string& path, bool* found) {
    std::error_code ec;
    *found = fs::is_regular_file(path, ec);
    if (!*found) return "";
    const std::string bytes = readFileBytes(path);
    return contentHash(bytes.data(), bytes.size());
}

}  // namespace

// Gives one check per entry of status.frames, in the same order. A bad frame becomes a problem in
// its own entry and does not stop the rest.
std::vector<FrameCheck> checkFrames(const FarmStatus& status) {
    std::map<int, std::vector<const ReportedHash*>> reported;
    // Several reports may name one frame, so each frame keeps a list. The pointers lead into
    // status.hashes, which outlives this call.
    for (const ReportedHash& h : status.hashes) reported[h.frame].push_back(&h);
    std::vector<FrameCheck> checks;
    for (const FrameStatus& f : status.frames) {
        FrameCheck c;
        c.frame = f.frame;
        c.file = f.file;
        c.reported = reported.count(f.frame) > 0;
        if (f.state != FrameState::Done) {
            c.problem = std::string("not on disk (") + frameStateName(f.state) + ")";
            checks.push_back(c);
            continue;
        }
        try {
            c.hash = frameHash(readPng(f.file));
        } catch (const Error& e) {
            // Caught for each frame, so one damaged PNG is reported and the next frames are still
            // read; its hash stays empty.
            c.problem = std::string("unreadable: ") + e.what();
            checks.push_back(c);
            continue;
        }
        // Every report has to agree with the file, but only the first that differs is named. A
        // frame without reports gets an empty list and so no problem here.
        for (const ReportedHash* h : reported[f.frame]) {
            if (h->hash != c.hash && c.problem.empty()) {
                c.problem = "hash " + c.hash + " differs from " + h->hash + " in " + h->report;
            }
        }
        checks.push_back(c);
    }
    return checks;
}

std::vector<int> sampleFrames(const std::vector<int>& frames, int n) {
    if (n <= 0 || frames.empty()) return {};
    if (std::size_t(n) >= frames.size()) return frames;
    std::set<int> picked;
    for (int i = 0; i < n; ++i) {
        // Ten frames and n = 4 give positions 0, 3, 6 and 9; n = 3 gives 0, 4 and 9, rounded down.
        // n = 1 is handled apart, as n - 1 would divide by zero, and takes the first frame.
        std::size_t at = n == 1 ? 0 : std::size_t(i) * (frames.size() - 1) / std::size_t(n - 1);
        picked.insert(frames[at]);
    }
    // The set hands the frames back in ascending order, whatever order they came in.
    return {picked.begin(), picked.end()};
}

// The two checks are independent, so both problem and note can be filled. Both files are compared
// with the hash in the manifest, not with each other.
ProjectCheck checkProject(const FarmManifest& m) {
    ProjectCheck check;
    const std::string job = "farm job " + std::to_string(m.number);
    const std::string copy = fs::path(m.project).filename().string();
    bool found = false;
    const std::string copyHash = hashOfFile(m.project, &found);
    if (!found) {
        check.problem = "the job's copy of its project, " + copy + ", is not there: no frame can be checked against it";
    } else if (copyHash != m.projectHash) {
        check.problem = "the job's copy of its project, " + copy + ", has changed since " + job +
                        " was submitted (its hash is " + copyHash + ", the job recorded " + m.projectHash +
                        "): no frame can be checked against it";
    }
    // Without a recorded source there is nothing to compare, and so no note.
    if (m.source.empty()) return check;
    const std::string sourceHash = hashOfFile(m.source, &found);
    if (!found) {
        check.note = m.source + ", the project " + job + " was made from, is no longer there; the frames are of " + copy;
    } else if (sourceHash != m.projectHash) {
        check.note = m.source + " has changed since " + job + " was submitted (its hash is " + sourceHash +
                     ", the job's " + m.projectHash + "); the frames are of the project as it was then, " + copy;
    }
    return check;
}

std::map<int, Image> renderHere(const std::string& self, const std::string& modulePath, const FarmManifest& m,
                                const std::vector<int>& frames) {
    // Lives until the function returns, so the images below are read into memory before the folder
    // goes.
    const TempDir temp;
    const std::string pattern = temp.path + "/f_[########].png";
    // Renders m.project, the job's copy, rather than m.source, which may have been edited since.
    ProgramRun run = runProgram({self, "--plugin", modulePath, "render", m.project, "--frames", frameListText(frames),
                                 "--quiet", "--out", pattern});
    if (run.exitCode != 0) {
        throw Error("the render here of frames " + frameListText(frames) + " failed (exit " + std::to_string(run.exitCode) +
                    "): " + run.err);
    }
    std::map<int, Image> images;
    // Expands the same pattern the render was given, so the names match the files it wrote.
    for (int f : frames) images[f] = readPng(expandFramePattern(pattern, f));
    return images;
}

std::string compareImages(const Image& farm, const Image& local) {
    // Sizes are compared first because the loop below indexes both images by the farm image's
    // length.
    if (farm.width != local.width || farm.height != local.height) {
        return "its size " + std::to_string(farm.width) + "x" + std::to_string(farm.height) + " differs from " +
               std::to_string(local.width) + "x" + std::to_string(local.height) + " rendered here";
    }
    // first starts at the length, an index no byte has, to mean that no difference was found yet.
    std::size_t differing = 0, first = farm.rgba.size();
    for (std::size_t i = 0; i < farm.rgba.size(); ++i) {
        if (farm.rgba[i] != local.rgba[i]) {
            if (first == farm.rgba.size()) first = i;
            ++differing;
        }
    }
    if (differing == 0) return "";
    // Four bytes make a pixel: in an image 100 wide, a first difference at byte 1046 is pixel 261,
    // reported as (61, 2).
    std::size_t pixel = first / 4;
    return std::to_string(differing) + " of " + std::to_string(farm.rgba.size()) +
           " bytes differ from the frame rendered here, the first at pixel (" +
           std::to_string(pixel % std::size_t(farm.width)) + ", " + std::to_string(pixel / std::size_t(farm.width)) + ")";
}

}  // namespace hostsim
