// A farm job's folder: the frozen project, the chunks, the manifest of each submission and the
// names of every file a task leaves beside the frames.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace hostsim {

// A run of frames one task renders, in the order given, and the --frames text that says so.
struct Chunk {
    int index = 0;
    std::vector<int> frames;
    std::string frameList;  // "0-9", or "0-4,7" for lists with gaps
};

// frames split into runs of size frames each (the last may be shorter). Throws Error for size < 1.
std::vector<Chunk> splitChunks(const std::vector<int>& frames, int size);

// "0-9,12,14-15": consecutive frames (step apart: a range A-B read with --every step) folded into
// ranges, in the order given.
std::string frameListText(const std::vector<int>& frames, int step = 1);

// One sbatch call: the job Slurm gave back, what it was for and which chunks (array indices) it ran.
struct SubmittedJob {
    long long id = 0;
    std::string kind;            // "render" (an array task per chunk) or "encode"
    std::vector<int> chunks;     // render: the array indices submitted
    std::string dependency;      // encode: the --dependency it waits on
    std::int64_t submittedAt = 0;  // Unix seconds
};

// Everything a submission decided, written before sbatch runs and updated with the job ids.
struct FarmManifest {
    int number = 1;                 // farm-N.json in the folder
    std::string dir;                // absolute; where frames, scripts and reports live
    std::string source;             // the project file the user named
    std::string project;            // the frozen copy, absolute
    std::string projectHash;        // XXH3-64 of its bytes, 16 hex digits
    std::string out;                // the absolute frame pattern
    std::string frames;             // as given to --frames
    int chunkSize = 1;
    std::vector<Chunk> chunks;
    std::string video;              // absolute, or empty
    bool videoInFolder = true;      // false: a video outside the folder, which farm encode refuses
    double claimTimeoutSeconds = 600;  // render's --claim-timeout
    int cpusPerTask = 1;
    std::string host;               // the spanlet-host the tasks run
    std::string plugin;             // the module it loads
    std::vector<std::string> sbatchOptions;  // every sbatch option but --array and --dependency
    std::vector<SubmittedJob> jobs;           // oldest first
};

// Files of submission n in dir.
std::string manifestPath(const std::string& dir, int n);     // farm-N.json
std::string scriptPath(const std::string& dir, int n);       // farm-N.sbatch
std::string encodeScriptPath(const std::string& dir, int n); // farm-N-encode.sbatch
// What one run of a chunk leaves, by the Slurm job id of its array: PREFIX.json (render's report),
// PREFIX.err (render's messages), PREFIX.task (start, host and exit lines), PREFIX.log (Slurm's).
std::string taskPrefix(const std::string& dir, int n, int chunk, long long jobId);
// The same with the job id left for the task to fill in: what the batch script and Slurm's
// --output pattern are built from.
std::string taskPrefixStem(const std::string& dir, int n, int chunk);

// Throws Error unless a write to path, through every link on the way as the file layer follows
// them, lands in folder: a link in a job's folder never carries a farm write elsewhere.
void requireLandsInFolder(const std::string& path, const std::string& folder);

void saveManifest(const FarmManifest& manifest);
// Every farm-N.json in dir, by N; findManifests gives none for a folder without any (or no folder),
// loadManifests throws Error then. Every file a manifest names is taken as a file of dir, whatever
// its "dir" says (so every write of a resume or an encode lands in dir); a manifest that names one
// elsewhere, holds more than a composition's frames or is not what farm slurm writes is refused
// with an Error naming it, at once.
std::vector<FarmManifest> findManifests(const std::string& dir);
std::vector<FarmManifest> loadManifests(const std::string& dir);
// Creates farm-N.json for the lowest free N with O_EXCL (so two submissions never share a number),
// writes the manifest into it with that number and returns N.
int claimManifestNumber(FarmManifest* manifest);
// The number claimManifestNumber would take now (for a dry run).
int nextManifestNumber(const std::string& dir);

// dir/project-HASH.json for the project's bytes.
std::string frozenProjectPath(const std::string& dir, const std::string& bytes);
// Writes the project's bytes there unless that copy is there already; returns its path. The copy
// is what every task renders, so editing the project while the job runs changes nothing.
std::string freezeProject(const std::string& bytes, const std::string& dir);

// Holds an exclusive flock on dir/farm.lock while it lives: submissions and resumes of one folder
// read and rewrite its manifests one at a time. Throws Error when the lock cannot be made.
class FolderLock {
public:
    explicit FolderLock(const std::string& dir);
    ~FolderLock();
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    int fd_ = -1;
};

// Seconds since the Unix epoch: when a job was submitted.
std::int64_t unixNow();

// A whole file's bytes; readFileBytes throws Error naming the file, readFileIfAny gives "" for a
// file that is not there or cannot be read (a record a task has not written yet).
std::string readFileBytes(const std::string& path);
std::string readFileIfAny(const std::string& path);


}  // namespace hostsim
