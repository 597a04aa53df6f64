// sbatch calls and the files a submission leaves: scripts, manifest, the frozen project.
#include "farm/submission.h"

#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "farm/slurm.h"
#include "files/atomic_file.h"
#include "support/error.h"
#include "support/shell_words.h"

namespace hostsim {

namespace {

namespace fs = std::filesystem;

// The file layer gives a new file mode 0666 less the umask and lets a replaced one keep its old
// mode, so the execute bits are set here, once the text is in place.
void writeScript(const std::string& path, const std::string& text) {
    writeTextFileSafely(path, text);
    chmod(path.c_str(), 0755);
}

// Collects the index each chunk carries, not its position in m.chunks, since that index is what
// renderSbatch is given and what the manifest records.
std::vector<int> allChunks(const FarmManifest& m) {
    std::vector<int> all;
    for (const Chunk& c : m.chunks) all.push_back(c.index);
    return all;
}

// The encode job of manifest m waits for the chunks this resume submitted and for every task of
// the folder still running, so it never reads a frame being written.
std::string encodeDependency(const FarmStatus& status, const FarmManifest& m, const std::map<int, long long>& submitted) {
    // With job 901 just submitted for m and two live tasks of array job 880, the result is
    // "afterany:880,afterok:901". afterok needs the new chunks to succeed, while afterany only
    // waits for the older tasks to end, however they end. Nothing to wait for gives "".
    std::vector<std::string> after;
    if (auto it = submitted.find(m.number); it != submitted.end()) after.push_back("afterok:" + std::to_string(it->second));
    for (const ChunkStatus& c : status.chunks) {
        const TaskRun* run = c.latest();
        // Only a chunk's newest run counts. live() includes "unknown", so when squeue could not be
        // asked the encode job still waits for that run.
        if (run && run->live()) after.push_back("afterany:" + std::to_string(run->jobId));
    }
    // Tasks of one array share its job id, so the same entry can appear once per chunk. unique
    // drops only equal neighbours, hence the sort first.
    std::sort(after.begin(), after.end());
    after.erase(std::unique(after.begin(), after.end()), after.end());
    std::string dependency;
    for (const std::string& a : after) dependency += (dependency.empty() ? "" : ",") + a;
    return dependency;
}

}  // namespace

// Throws at the first manifest that disagrees, the project being compared before the output. A
// folder without manifests passes.
void checkFolderAgrees(const std::string& dir, const std::string& hash, const std::string& out) {
    for (const FarmManifest& m : findManifests(dir)) {
        if (m.projectHash != hash) {
            throw Error("'" + dir + "' already holds farm job " + std::to_string(m.number) + " of another project (" +
                        fs::path(m.project).filename().string() + "); its frames would be kept as this one's. " +
                        "Use another folder, or remove that job's frames and farm files first");
        }
        if (m.out != out) {
            throw Error("'" + dir + "' already holds farm job " + std::to_string(m.number) + " writing " + m.out +
                        "; one folder holds one sequence (use another folder for " + out + ")");
        }
    }
}

long long submitRenderJob(FarmManifest& m, const std::string& projectBytes, int maxRunning, std::int64_t now) {
    const std::string& dir = m.dir;
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error("cannot make the folder '" + dir + "': " + ec.message());
    // Taken once the folder exists and held until the function returns, so the agreement check,
    // the numbering, the sbatch call and the saved record all happen under one lock.
    FolderLock lock(dir);
    checkFolderAgrees(dir, m.projectHash, m.out);
    freezeProject(projectBytes, dir);
    // Must come before the scripts: their paths, and the cleanup below, are built from m.number.
    claimManifestNumber(&m);
    const std::vector<int> all = allChunks(m);
    long long id = 0;
    try {
        writeScript(scriptPath(dir, m.number), renderScript(m));
        if (!m.video.empty()) writeScript(encodeScriptPath(dir, m.number), encodeScript(m));
        id = submit(renderSbatch(m, all, maxRunning));
    } catch (...) {
        // Nothing was submitted: leave no job behind that status would report.
        fs::remove(manifestPath(dir, m.number), ec);
        // The error_code form of remove does not throw, so a script that was never written cannot
        // hide the error being passed on.
        fs::remove(scriptPath(dir, m.number), ec);
        fs::remove(encodeScriptPath(dir, m.number), ec);
        throw;
    }
    // Outside the try on purpose: from here Slurm has the job, so a failing saveManifest must not
    // delete the scripts and manifest it belongs to.
    m.jobs.push_back({id, "render", all, "", now});
    saveManifest(m);
    return id;
}

// The job is recorded only after submit returns an id, so a refused submission leaves the manifest
// as it was. The chunk list stays empty because an encode job renders none.
long long submitEncodeJob(FarmManifest& m, const std::string& dependency, std::int64_t now) {
    const long long id = submit(encodeSbatch(m, dependency));
    m.jobs.push_back({id, "encode", {}, dependency, now});
    saveManifest(m);
    return id;
}

void takeOverAbandoned(const FarmStatus& status, const ResumePlan& plan, bool forceClaims, bool dryRun, const Say& say) {
    for (int frame : plan.takeOver) {
        // The plan must have been made from this same status: each frame to take over has to be in
        // status.frames, as the search result is used directly.
        const FrameStatus& f = *std::find_if(status.frames.begin(), status.frames.end(),
                                             [&](const FrameStatus& s) { return s.frame == frame; });
        if (dryRun) {
            say("would take over the claim of frame " + std::to_string(frame) + " (" + f.reason + ")\n");
        } else if (takeOverClaim(f.file + ".claim", f.claim)) {
            // Said only when takeOverClaim returns true. It is handed the claim line as status
            // read it, not just the path.
            say("took over the claim of frame " + std::to_string(frame) + " (" + f.reason + ")\n");
        }
    }
    // Without forceClaims the leftovers are neither removed nor mentioned, even in a dry run.
    if (!forceClaims) return;
    for (const std::string& leftover : status.leftovers) {
        if (!dryRun) fs::remove(leftover);
        say(std::string(dryRun ? "would " : "") + "removed " + leftover + " (a temporary file of a task that has ended)\n");
    }
}

// Returns the new Slurm job id by manifest number, for resubmitEncodes to wait on. A dry run
// returns an empty map. status is changed too: each new submission is added to its manifest.
std::map<int, long long> resubmitChunks(FarmStatus& status, const ResumePlan& plan, int maxRunning, bool dryRun,
                                        std::int64_t now, const Say& say) {
    std::map<int, long long> submitted;
    for (FarmManifest& m : status.manifests) {
        auto chunks = plan.chunks.find(m.number);
        if (chunks == plan.chunks.end()) continue;
        // Built before the dry-run branch, so the line shown is the very one a real run would
        // submit.
        const std::vector<std::string> line = renderSbatch(m, chunks->second, maxRunning);
        const std::string which = "chunks " + frameListText(chunks->second) + " of job " + std::to_string(m.number);
        if (dryRun) {
            say("would resubmit " + which + ":\n" + shellLine(line) + "\n");
            continue;
        }
        const long long id = submit(line);
        submitted[m.number] = id;
        m.jobs.push_back({id, "render", chunks->second, "", now});
        // Saved after each submission, not once at the end, so if a later manifest's sbatch fails
        // the jobs already started are on record.
        saveManifest(m);
        say("resubmitted " + which + " as Slurm job " + std::to_string(id) + "\n");
    }
    return submitted;
}

// Runs after resubmitChunks and needs its map; manifests the plan does not list under encodes are
// passed over.
void resubmitEncodes(FarmStatus& status, const ResumePlan& plan, const std::map<int, long long>& submitted,
                     bool dryRun, std::int64_t now, const Say& say) {
    for (FarmManifest& m : status.manifests) {
        if (std::find(plan.encodes.begin(), plan.encodes.end(), m.number) == plan.encodes.end()) continue;
        if (!m.videoInFolder) {
            say("not submitting the encode job of job " + std::to_string(m.number) + ": its video " + m.video +
                " is not in the job's folder, where farm encode writes (render the frames into it with render)\n");
            continue;
        }
        // In a dry run submitted is empty, so this holds only the tasks still live; the
        // placeholder for the chunks is put in front below.
        std::string dependency = encodeDependency(status, m, submitted);
        if (dryRun) {
            // The chunks this resume would submit have no job id yet: the line shows where it goes.
            if (plan.chunks.count(m.number)) dependency = "afterok:<JOBID>" + (dependency.empty() ? "" : "," + dependency);
            say("would submit the encode job of job " + std::to_string(m.number) + ":\n" +
                shellLine(encodeSbatch(m, dependency)) + "\n");
            continue;
        }
        const long long id = submitEncodeJob(m, dependency, now);
        say("encode job " + std::to_string(id) + " makes " + m.video + "\n");
    }
}

}  // namespace hostsim
