// Reading a farm job's folder: task records and reports, claims and frames, joined with squeue.
#include "farm/status.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <sstream>

#include "farm/folder_listing.h"
#include "project/comp_time.h"
#include "render/frame_claim.h"
#include "support/error.h"
#include "support/count_text.h"
#include "support/json_text.h"
#include "support/key_values.h"

namespace hostsim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// What render said last about why it stopped: its last "error:" line, else its last line.
std::string lastError(const std::string& messages) {
    std::istringstream lines(messages);
    std::string line, lastLine, errorLine;
    while (std::getline(lines, line)) {
        if (line.empty()) continue;
        lastLine = line;
        // A later match replaces an earlier one, and the text may stand anywhere in the line.
        // Blank lines were skipped above, so a trailing one cannot hide the message. When there is
        // no text at all the result is empty and readRun falls back to the exit code.
        if (line.find("error:") != std::string::npos) errorLine = line;
    }
    return errorLine.empty() ? lastLine : errorLine;
}

// Settles the outcome from the strongest evidence down. An exit line written by the task itself
// outranks Slurm's state, then comes whether squeue answered, then whether the task is live, and
// last whether it ever started. A record with only a start and the Slurm state TIMEOUT therefore
// gives "killed" with "ended without finishing (Slurm: TIMEOUT)".
TaskRun readRun(const FarmManifest& m, int chunk, long long jobId, const QueueView& queue,
                const FolderListing& folder) {
    TaskRun run;
    run.job = m.number;
    run.chunk = chunk;
    run.jobId = jobId;
    run.prefix = taskPrefix(m.dir, m.number, chunk, jobId);
    const TaskState slurm = queue.of(jobId, chunk);
    run.slurmState = slurm.state;
    // Most runs of a big job have left no record yet: only those with one are read.
    std::map<std::string, std::string> record;
    if (folder.has(run.prefix + ".task")) record = parseKeyValues(readFileIfAny(run.prefix + ".task"));
    run.host = record.count("host") ? record["host"] : "";
    if (record.count("exit")) {
        run.exitCode = std::atoi(record["exit"].c_str());
        if (run.exitCode == 0) {
            // Finished means that render exited with 0, not that each frame of the chunk is on
            // disk: --skip-existing passes over frames claimed elsewhere.
            run.outcome = "finished";
        } else if (run.exitCode == 143 || run.exitCode == 130) {
            // These are 128 plus the signal number, 15 for TERM and 2 for INT, and the same values
            // the traps in renderScript hand to finish.
            run.outcome = "cancelled";
            run.error = "stopped by " + std::string(run.exitCode == 143 ? "SIGTERM" : "SIGINT");
        } else {
            run.outcome = "failed";
            run.error = lastError(readFileIfAny(run.prefix + ".err"));
            if (run.error.empty()) run.error = "exit " + std::to_string(run.exitCode);
        }
    } else if (!queue.ok) {
        // Without squeue's answer a start without an exit could be a running task or a killed one,
        // so neither is claimed.
        run.outcome = "unknown";
    } else if (slurm.live()) {
        // A PENDING task that already has a start line has begun before, as after a requeue, and
        // is shown as running. Other live states, such as CONFIGURING, are shown as running too.
        run.outcome = slurm.state == "PENDING" && !record.count("start") ? "pending" : "running";
    } else if (record.count("start")) {
        run.outcome = "killed";
        run.error = "ended without finishing" + (slurm.state.empty() ? std::string() : " (Slurm: " + slurm.state + ")");
    } else {
        run.outcome = "not run";
        run.error = slurm.state.empty() ? "Slurm has no record of it" : "Slurm: " + slurm.state;
    }
    return run;
}

// A report that cannot be read vouches for nothing: its frames count as unreported.
void readReport(const std::string& path, std::vector<ReportedHash>* hashes) {
    json report;
    try {
        report = parseJsonText(readFileIfAny(path), path, "report");
    } catch (const Error&) {
        return;
    }
    if (!report.is_object() || !report.contains("frames") || !report["frames"].is_array()) return;
    for (const json& f : report["frames"]) {
        // The types are tested before get, which throws on a value of the wrong kind. An entry
        // that does not fit is passed over and the rest of the report still counts.
        if (f.is_object() && f.contains("frame") && f["frame"].is_number_integer() && f.contains("hash") &&
            f["hash"].is_string()) {
            // The path goes along with the hash because several runs may report the same frame,
            // and each entry is kept.
            hashes->push_back({f["frame"].get<int>(), f["hash"].get<std::string>(), path});
        }
    }
}

std::string frameName(const std::string& pattern, int frame) { return expandFramePattern(pattern, frame); }

}  // namespace

// The switch has no default, so a compiler that warns about unhandled enumerators can point here
// when a state is added. The names appear both in the text and in the JSON, where readers may
// depend on them.
const char* frameStateName(FrameState state) {
    switch (state) {
        case FrameState::Done: return "done";
        case FrameState::Claimed: return "claimed";
        case FrameState::Missing: return "missing";
        case FrameState::Failed: return "failed";
    }
    return "?";
}

int FarmStatus::count(FrameState state) const {
    return int(std::count_if(frames.begin(), frames.end(), [&](const FrameStatus& f) { return f.state == state; }));
}

namespace {

// Declared ahead because both public overloads below call it, while its definition needs helpers
// that come later.
FarmStatus readFarmStatus(const std::string& dir, std::vector<FarmManifest> manifests, std::int64_t now,
                          const QueueView& queue);

}  // namespace

FarmStatus readFarmStatus(const std::string& dir, std::int64_t now) {
    // Read once: a big manifest's parse is most of what status takes.
    std::vector<FarmManifest> manifests = loadManifests(dir);
    std::vector<long long> jobs;
    for (const FarmManifest& m : manifests) {
        // Render and encode jobs are gathered alike, so one squeue call covers the whole folder.
        for (const SubmittedJob& j : m.jobs) jobs.push_back(j.id);
    }
    // The queue is asked before the folder is listed. A task that ends in between then looks live
    // with its frames done; the other way round its frames would look missing with nobody
    // rendering them.
    const QueueView queue = askQueue(jobs);
    return readFarmStatus(dir, std::move(manifests), now, queue);
}

FarmStatus readFarmStatus(const std::string& dir, std::int64_t now, const QueueView& queue) {
    return readFarmStatus(dir, loadManifests(dir), now, queue);
}

namespace {

// Where each frame is in the status being read: the chunks that cover it (across submissions, so a
// frame is only given up on when all have ended) and its file.
struct FrameIndex {
    // Holds positions in status.chunks and not pointers, since that vector still grows while
    // readChunks fills it.
    std::map<int, std::vector<std::size_t>> chunksOfFrame;
    std::map<int, std::string> fileOfFrame;
};

// Each chunk of m with its runs, and every report of m's tasks.
void readChunks(const FarmManifest& m, const QueueView& queue, const FolderListing& folder, FarmStatus& status,
                FrameIndex& index) {
    // The chunks each render job ran, each once however often the manifest lists it, looked up
    // once per chunk: a job lists every chunk it submitted.
    std::vector<std::pair<long long, std::set<int>>> chunksOfJob;
    // Follows the order of m.jobs, so a chunk sent in job 800 and again in job 812 gets its runs
    // in that order.
    std::map<int, std::vector<long long>> jobsOfChunk;
    for (const SubmittedJob& j : m.jobs) {
        // Only render jobs have chunk tasks whose records and reports are read here.
        if (j.kind != "render") continue;
        chunksOfJob.emplace_back(j.id, std::set<int>(j.chunks.begin(), j.chunks.end()));
        for (int c : chunksOfJob.back().second) jobsOfChunk[c].push_back(j.id);
    }
    for (const Chunk& c : m.chunks) {
        ChunkStatus cs;
        cs.job = m.number;
        cs.chunk = c;
        // For a chunk no job lists, the lookup adds an empty list and its runs stay empty.
        for (long long id : jobsOfChunk[c.index]) cs.runs.push_back(readRun(m, c.index, id, queue, folder));
        for (int f : c.frames) {
            // This is the position cs will take when it is pushed below, so nothing else may be
            // added to status.chunks before that.
            index.chunksOfFrame[f].push_back(status.chunks.size());
            // emplace keeps the first entry: when two manifests cover a frame, the earlier one's
            // pattern names its file, while both chunks are indexed.
            index.fileOfFrame.emplace(f, frameName(m.out, f));
        }
        status.chunks.push_back(std::move(cs));
    }
    // Every report of the folder's tasks, each run's included.
    for (const auto& [id, chunks] : chunksOfJob) {
        for (int c : chunks) {
            const std::string report = taskPrefix(m.dir, m.number, c, id) + ".json";
            if (folder.isRegularFile(report)) readReport(report, &status.hashes);
        }
    }
}

// A claimed frame: whose claim, and whether it is stale (the reason says why).
void readClaim(FrameStatus& fs, const struct stat& st, bool anyLive, const FarmStatus& status, std::int64_t now) {
    // In this function and in frameStatus, fs is the frame and hides the namespace alias of the
    // same name. The caller has already found the claim file and filled st from it.
    fs.state = FrameState::Claimed;
    fs.claim = readFileIfAny(fs.file + ".claim");
    while (!fs.claim.empty() && fs.claim.back() == '\n') fs.claim.pop_back();
    // Age is counted from the claim's last modification and must exceed the timeout: with a
    // timeout of 600 seconds, a claim 600 seconds old still holds and one of 601 has expired.
    fs.claimExpired = double(now - std::int64_t(st.st_mtime)) > status.claimTimeoutSeconds;
    // The first reason that applies is the one reported. Slurm's answer comes first, but only when
    // squeue gave one; otherwise the claim is judged by its owner's process and its age.
    if (status.queue.ok && !anyLive) {
        fs.reason = "no task that renders it is running";
    } else if (claimOwnerGone(fs.claim)) {
        fs.reason = "its process has gone";
    } else if (fs.claimExpired) {
        fs.reason = "older than the claim timeout";
    }
    // Stale means exactly that a reason was found, so a new branch above only has to set the
    // reason.
    fs.staleClaim = !fs.reason.empty();
}

// Joins what the chunks' tasks say with what lies on disk. Where neither a file, a claim nor a
// failed task decides, the state FrameStatus starts with remains.
FrameStatus frameStatus(int frame, const std::vector<std::size_t>& chunkIndexes, const FarmStatus& status,
                        const std::string& file, const FolderListing& folder, std::int64_t now) {
    FrameStatus fs;
    fs.frame = frame;
    fs.file = file;
    bool anyLive = false;
    const TaskRun* failed = nullptr;
    for (std::size_t i : chunkIndexes) {
        // Only the latest run of each covering chunk counts, so a failure that has been submitted
        // again no longer marks the frame.
        const TaskRun* latest = status.chunks[i].latest();
        if (latest && latest->live()) anyLive = true;
        if (latest && latest->outcome == "failed") failed = latest;
    }
    struct stat st;
    // The finished file is tested first, so a claim left beside it does not matter. For a claim
    // the listing is asked before stat, which spares a system call for frames without one; stat
    // can still fail if the claim has gone since, and the later tests then apply.
    if (folder.isRegularFile(fs.file)) {
        fs.state = FrameState::Done;
    } else if (folder.has(fs.file + ".claim") && stat((fs.file + ".claim").c_str(), &st) == 0) {
        readClaim(fs, st, anyLive, status, now);
    } else if (!anyLive && failed) {
        // Reached only when no covering chunk is live, because another task could still deliver
        // the frame.
        fs.state = FrameState::Failed;
        fs.reason = "task " + std::to_string(failed->jobId) + "_" + std::to_string(failed->chunk) + ": " + failed->error;
    }
    return fs;
}

// Temporary files of frames no live task renders are what a killed task was writing.
std::vector<std::string> findLeftovers(const FarmStatus& status, const FrameIndex& index) {
    std::map<std::string, int> frameOfName;
    std::set<std::string> dirs;
    for (const FrameStatus& f : status.frames) {
        // Keyed by bare file name, since that is what a temporary file's name contains.
        frameOfName[fs::path(f.file).filename().string()] = f.frame;
        dirs.insert(fs::path(f.file).parent_path().string());
    }
    std::vector<std::string> leftovers;
    for (const std::string& d : dirs) {
        // With the error code the iterator's construction does not throw, and a folder that cannot
        // be opened yields no entries.
        std::error_code ec;
        for (const fs::directory_entry& e : fs::directory_iterator(d.empty() ? "." : d, ec)) {
            std::string name = e.path().filename().string();
            auto tmp = name.rfind(".tmp-");
            if (name.size() < 2 || name[0] != '.' || tmp == std::string::npos) continue;
            // The frame's name sits between the leading dot and the last ".tmp-":
            // ".f_0012.png.tmp-77" has the marker at 11, and the 10 characters from position 1 are
            // "f_0012.png". Names that match no frame of the farm are left alone.
            auto it = frameOfName.find(name.substr(1, tmp - 1));
            if (it == frameOfName.end()) continue;
            bool live = false;
            for (std::size_t i : index.chunksOfFrame.at(it->second)) {
                const TaskRun* latest = status.chunks[i].latest();
                // When squeue gave no answer each task counts as live, so that no file possibly
                // still being written is listed for removal.
                live = live || !status.queue.ok || (latest && latest->live());
            }
            if (!live) leftovers.push_back(e.path().string());
        }
    }
    // A directory is read in no particular order; sorting makes the result repeatable.
    std::sort(leftovers.begin(), leftovers.end());
    return leftovers;
}

// Runs in steps that build on each other: the chunks of each manifest first, then the frames,
// which look at the chunks' runs, and last the leftovers, which need both. The list of manifests
// must not be empty, as the first one supplies the folder.
FarmStatus readFarmStatus(const std::string& dir, std::vector<FarmManifest> manifests, std::int64_t now,
                          const QueueView& queue) {
    FarmStatus status;
    status.dir = dir;
    status.manifests = std::move(manifests);
    status.queue = queue;
    FrameIndex index;
    // Every file status reads is in the folder (loadManifests sees to it): one listing answers.
    const FolderListing folder(status.manifests.front().dir);
    for (const FarmManifest& m : status.manifests) {
        // The shortest timeout of the manifests is used for all claims: 600 and 300 give 300. The
        // first manifest sets the value outright, so the field's initial value plays no part.
        if (&m == &status.manifests.front() || m.claimTimeoutSeconds < status.claimTimeoutSeconds) {
            status.claimTimeoutSeconds = m.claimTimeoutSeconds;
        }
        readChunks(m, queue, folder, status, index);
    }
    // The map hands out each frame once and in ascending order, even if several jobs cover it.
    for (const auto& [frame, chunkIndexes] : index.chunksOfFrame) {
        status.frames.push_back(frameStatus(frame, chunkIndexes, status, index.fileOfFrame[frame], folder, now));
    }
    for (ChunkStatus& cs : status.chunks) {
        for (int f : cs.chunk.frames) {
            // Goes by the finished file alone, so a claimed frame is also missing from its chunk,
            // and a frame shared by two chunks is missing from both.
            if (!folder.isRegularFile(index.fileOfFrame[f])) cs.missing.push_back(f);
        }
    }
    status.leftovers = findLeftovers(status, index);
    return status;
}

}  // namespace

namespace {

std::string framesOf(const FarmStatus& s, FrameState state, bool staleOnly = false) {
    std::vector<int> frames;
    for (const FrameStatus& f : s.frames) {
        if (f.state == state && (!staleOnly || f.staleClaim)) frames.push_back(f.frame);
    }
    return frameListText(frames);
}

}  // namespace

std::string describeStatus(const FarmStatus& s) {
    std::ostringstream out;
    for (const FarmManifest& m : s.manifests) {
        out << "job " << m.number << ": frames " << m.frames << " of " << fs::path(m.project).filename().string()
            << " in " << countOf((long long)m.chunks.size(), "chunk") << " of " << m.chunkSize << " into " << m.out << "\n";
    }
    out << "frames: " << s.frames.size() << ", " << s.count(FrameState::Done) << " done, "
        << s.count(FrameState::Claimed) << " claimed, " << s.count(FrameState::Missing) << " missing, "
        << s.count(FrameState::Failed) << " failed\n";
    if (!s.queue.ok) out << "note: Slurm could not be asked, so running tasks are not known: " << s.queue.error << "\n";
    int finished = 0;
    for (const ChunkStatus& c : s.chunks) {
        const TaskRun* run = c.latest();
        // Complete chunks are only counted, which keeps the text to those that still lack frames.
        if (c.missing.empty()) {
            ++finished;
            continue;
        }
        out << "chunk " << c.chunk.index << " of job " << c.job << " (frames " << c.chunk.frameList << "): ";
        if (!run) {
            out << "never submitted";
        } else {
            out << "task " << run->jobId << "_" << run->chunk << " " << run->outcome;
            // Slurm's state is added only where it tells more than the outcome "finished" does.
            if (!run->slurmState.empty() && run->outcome != "finished") out << " [" << run->slurmState << "]";
            if (!run->error.empty()) out << ": " << run->error;
        }
        out << "; missing " << frameListText(c.missing) << "\n";
    }
    // The verb follows the number of finished chunks: "1 of 8 chunks has", "3 of 8 chunks have".
    if (finished > 0) out << finished << " of " << countOf((long long)s.chunks.size(), "chunk") << (finished == 1 ? " has" : " have") << " every frame\n";
    for (const FrameStatus& f : s.frames) {
        if (f.state != FrameState::Claimed) continue;
        out << "claimed: frame " << f.frame << " (" << (f.claim.empty() ? "no owner written" : f.claim) << ")"
            << (f.staleClaim ? ", stale: " + f.reason : ", being rendered") << "\n";
    }
    // Claimed frames were listed above with their owners, so only these two states are given as
    // frame ranges.
    for (FrameState st : {FrameState::Missing, FrameState::Failed}) {
        std::string list = framesOf(s, st);
        if (!list.empty()) out << frameStateName(st) << ": " << list << "\n";
    }
    if (!s.leftovers.empty()) out << "leftover temporary files: " << s.leftovers.size() << " (farm resume --force-claims removes them)\n";
    for (const FarmManifest& m : s.manifests) {
        if (m.video.empty()) continue;
        std::error_code ec;
        // With the error code, a path that cannot be examined reads as not yet written instead of
        // throwing.
        out << "video " << m.video << ": " << (fs::exists(m.video, ec) ? "written" : "not yet written") << "\n";
    }
    out << (s.complete() ? "complete: every frame is on disk\n" : "incomplete\n");
    return out.str();
}

// Carries the same facts as describeStatus for programs to read, but lists chunks that are
// complete as well. Optional keys are left out when they have no value, so readers must test for
// them.
json statusJson(const FarmStatus& s) {
    json frames = json::array();
    for (const FrameStatus& f : s.frames) {
        json j = {{"frame", f.frame}, {"file", f.file}, {"state", frameStateName(f.state)}};
        if (f.state == FrameState::Claimed) {
            j["claim"] = f.claim;
            j["stale"] = f.staleClaim;
        }
        if (!f.reason.empty()) j["reason"] = f.reason;
        frames.push_back(j);
    }
    json chunks = json::array();
    for (const ChunkStatus& c : s.chunks) {
        json runs = json::array();
        for (const TaskRun& r : c.runs) {
            json run = {{"task", std::to_string(r.jobId) + "_" + std::to_string(r.chunk)},
                        {"outcome", r.outcome},
                        {"slurm_state", r.slurmState}};
            // readRun sets an exit code only from an exit line, and a negative one is left out, so
            // a missing key is distinct from exit 0.
            if (r.exitCode >= 0) run["exit"] = r.exitCode;
            if (!r.error.empty()) run["error"] = r.error;
            if (!r.host.empty()) run["host"] = r.host;
            runs.push_back(run);
        }
        chunks.push_back({{"job", c.job}, {"chunk", c.chunk.index}, {"frames", c.chunk.frameList}, {"missing", c.missing},
                          {"runs", runs}});
    }
    json videos = json::array();
    for (const FarmManifest& m : s.manifests) {
        std::error_code ec;
        if (!m.video.empty()) videos.push_back({{"job", m.number}, {"path", m.video}, {"written", fs::exists(m.video, ec)}});
    }
    // The counts come from the same count calls as the text, so the two outputs agree for one
    // status.
    return {{"dir", s.dir},
            {"total", s.frames.size()},
            {"done", s.count(FrameState::Done)},
            {"claimed", s.count(FrameState::Claimed)},
            {"missing", s.count(FrameState::Missing)},
            {"failed", s.count(FrameState::Failed)},
            {"complete", s.complete()},
            {"queue", {{"ok", s.queue.ok}, {"error", s.queue.error}}},
            {"frames", frames},
            {"chunks", chunks},
            {"leftovers", s.leftovers},
            {"videos", videos}};
}

}  // namespace hostsim
