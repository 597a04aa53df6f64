// Planning a resume from a folder's status, and taking an abandoned claim over without a race.
#include "farm/resume.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <set>

#include "support/error.h"

namespace hostsim {

namespace fs = std::filesystem;

ResumePlan planResume(const FarmStatus& status, bool forceClaims) {
    if (!status.queue.ok) {
        throw Error("cannot resume without knowing which tasks still run: " + status.queue.error);
    }
    ResumePlan plan;
    std::set<int> covered;  // frames a live task renders, or a chunk already picked
    std::set<int> waiting;
    for (const ChunkStatus& c : status.chunks) {
        const TaskRun* latest = c.latest();
        if (latest && latest->live()) covered.insert(c.chunk.frames.begin(), c.chunk.frames.end());
    }
    for (const FrameStatus& f : status.frames) {
        if (f.state != FrameState::Claimed || covered.count(f.frame)) continue;
        if (!f.staleClaim) {
            covered.insert(f.frame);  // a claim of a process Slurm does not know of, still fresh
        } else if (forceClaims) {
            plan.takeOver.push_back(f.frame);
        } else if (!f.claimExpired) {
            waiting.insert(f.frame);
        }
    }
    plan.waiting.assign(waiting.begin(), waiting.end());
    for (const ChunkStatus& c : status.chunks) {
        bool useful = false;
        for (int f : c.missing) useful = useful || (!covered.count(f) && !waiting.count(f));
        if (!useful) continue;
        plan.chunks[c.job].push_back(c.chunk.index);
        covered.insert(c.missing.begin(), c.missing.end());
    }
    for (const FarmManifest& m : status.manifests) {
        std::error_code ec;
        if (m.video.empty() || fs::exists(m.video, ec)) continue;
        bool encoding = false;
        for (const SubmittedJob& j : m.jobs) encoding = encoding || (j.kind == "encode" && status.queue.of(j.id).live());
        if (!encoding) plan.encodes.push_back(m.number);
    }
    return plan;
}

bool takeOverClaim(const std::string& path, const std::string& expected) {
    // Renamed away first, so what is judged is exactly what gets removed: a task that claims the
    // frame after this rename makes a new file, untouched.
    const std::string aside = path + ".takeover-" + std::to_string(getpid());
    if (std::rename(path.c_str(), aside.c_str()) != 0) {
        if (errno == ENOENT) return false;  // finished or taken over meanwhile
        throw Error("cannot take over the claim '" + path + "': " + std::strerror(errno));
    }
    std::string held = readFileIfAny(aside);
    while (!held.empty() && held.back() == '\n') held.pop_back();
    if (held != expected) {
        // Claimed again between the look and the rename: give it back unless yet another claim exists.
        if (link(aside.c_str(), path.c_str()) != 0 && errno != EEXIST) {
            int e = errno;
            std::remove(aside.c_str());
            throw Error("cannot put back the claim '" + path + "': " + std::strerror(e));
        }
        std::remove(aside.c_str());
        return false;
    }
    std::remove(aside.c_str());
    return true;
}

}  // namespace hostsim
