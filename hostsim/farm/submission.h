// Submitting a farm job's tasks to Slurm: the job's files made (or removed again when Slurm
// refuses), and each submission recorded in its manifest.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "farm/job.h"
#include "farm/resume.h"
#include "farm/status.h"

namespace hostsim {

// The folder's earlier submissions must be of the same project into the same frames: otherwise
// --skip-existing would keep another project's frames as if they were this one's. Throws Error.
void checkFolderAgrees(const std::string& dir, const std::string& hash, const std::string& out);

// Makes manifest's job in its folder (the frozen project, the manifest numbered, the batch
// scripts) and submits every chunk; returns Slurm's job id, recorded in the manifest. When the
// submission fails, the job's files go again and the Error is thrown on.
long long submitRenderJob(FarmManifest& manifest, const std::string& projectBytes, int maxRunning, std::int64_t now);
// Submits the encode job to run after dependency, recorded in the manifest.
long long submitEncodeJob(FarmManifest& manifest, const std::string& dependency, std::int64_t now);

// What a resume tells the user, a line (or a block) at a time, as each step is done.
using Say = std::function<void(const std::string&)>;
// The steps of farm resume after the plan; with dryRun each says what it would do and changes
// nothing. Claims the plan takes over go first and, with forceClaims, the temporary files of
// tasks that have ended; then the chunks are submitted again; then the encode jobs, each after
// the chunks just submitted and every task of the folder still running.
void takeOverAbandoned(const FarmStatus& status, const ResumePlan& plan, bool forceClaims, bool dryRun, const Say& say);
std::map<int, long long> resubmitChunks(FarmStatus& status, const ResumePlan& plan, int maxRunning, bool dryRun,
                                        std::int64_t now, const Say& say);
void resubmitEncodes(FarmStatus& status, const ResumePlan& plan, const std::map<int, long long>& submitted,
                     bool dryRun, std::int64_t now, const Say& say);

}  // namespace hostsim
