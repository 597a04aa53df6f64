// What a farm job's folder says: each frame done, claimed, missing or failed, and how each task ended.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "farm/job.h"
#include "farm/slurm.h"

namespace hostsim {

// One run of one chunk: the array task of one sbatch, read from its record and from Slurm.
struct TaskRun {
    int job = 0;             // the manifest's number
    int chunk = 0;
    long long jobId = 0;     // Slurm's array job id
    std::string slurmState;  // squeue's word, "" when Slurm no longer lists it
    // finished: exit 0; failed: a non-zero exit with its error; cancelled: stopped by TERM or INT;
    // killed: started, no exit recorded, no longer running; pending / running: Slurm still has it;
    // not run: Slurm ended it before it started, or forgot it; unknown: squeue could not be asked.
    std::string outcome;
    int exitCode = -1;
    std::string error;       // the last error line render printed, or why the task ended
    std::string host;
    std::string prefix;      // taskPrefix of this run
    bool live() const { return outcome == "pending" || outcome == "running" || outcome == "unknown"; }
};

enum class FrameState { Done, Claimed, Missing, Failed };
const char* frameStateName(FrameState state);

struct FrameStatus {
    int frame = 0;
    std::string file;
    FrameState state = FrameState::Missing;
    bool staleClaim = false;   // claimed, but its owner has ended or the claim is older than the timeout
    bool claimExpired = false; // older than the claim timeout: render takes it over by itself
    std::string claim;         // the claim file's line (host, pid, time)
    std::string reason;        // why stale, or the failed task's error
};

struct ChunkStatus {
    int job = 0;
    Chunk chunk;
    std::vector<TaskRun> runs;   // oldest first; empty when never submitted
    std::vector<int> missing;    // frames of the chunk not on disk
    const TaskRun* latest() const { return runs.empty() ? nullptr : &runs.back(); }
};

// A frame's hash as one task's report gave it.
struct ReportedHash {
    int frame = 0;
    std::string hash;
    std::string report;  // the report's path
};

struct FarmStatus {
    std::string dir;
    std::vector<FarmManifest> manifests;
    std::vector<FrameStatus> frames;   // every frame of every submission, by frame number
    std::vector<ChunkStatus> chunks;   // every chunk of every submission
    std::vector<ReportedHash> hashes;  // from every report in the folder
    std::vector<std::string> leftovers;  // temporary files of frames no live task renders
    QueueView queue;   // what squeue said (queue.ok false: nothing is known of running tasks)
    double claimTimeoutSeconds = 600;  // the shortest of the submissions'
    int count(FrameState state) const;
    bool complete() const { return count(FrameState::Done) == int(frames.size()); }
};

// Reads dir's manifests, reports, records, claims and frames, and asks Slurm about the jobs.
// now: Unix seconds (claims older than the job's claim timeout are stale).
FarmStatus readFarmStatus(const std::string& dir, std::int64_t now);
// The same from what Slurm said, given (what the tests use to play Slurm's part exactly).
FarmStatus readFarmStatus(const std::string& dir, std::int64_t now, const QueueView& queue);

// The report a user reads, and the same as JSON (keys in the README).
std::string describeStatus(const FarmStatus& status);
nlohmann::json statusJson(const FarmStatus& status);

}  // namespace hostsim
