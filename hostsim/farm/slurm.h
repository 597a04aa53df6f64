// Slurm's side of a farm job: the batch scripts, the sbatch lines, and what squeue says of the tasks.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "farm/job.h"
#include "support/shell_words.h"

namespace hostsim {

// The array job's script: the task's index picks its chunk, which it renders with --skip-existing
// into the pattern, leaving its report, messages and start/exit record beside the frames.
std::string renderScript(const FarmManifest& manifest);
// The encode job's script: spanlet-host farm encode on the folder once every chunk is done.
std::string encodeScript(const FarmManifest& manifest);

// Checks --time as Slurm takes it: MINUTES, MINUTES:SECONDS, HOURS:MINUTES:SECONDS, DAYS-HOURS,
// DAYS-HOURS:MINUTES, DAYS-HOURS:MINUTES:SECONDS, or UNLIMITED/INFINITE. Throws Error naming the forms.
void checkTimeLimit(const std::string& text);

// "0-9" or "3,7" (with "%MAX" when maxRunning > 0) for sbatch --array.
std::string arrayRange(const std::vector<int>& chunks, int maxRunning);

// The sbatch lines; the script path is last. renderSbatch runs the chunks given.
std::vector<std::string> renderSbatch(const FarmManifest& manifest, const std::vector<int>& chunks, int maxRunning);
std::vector<std::string> encodeSbatch(const FarmManifest& manifest, const std::string& dependency);

// Runs an sbatch line (with --parsable) and returns the job id. Throws Error with sbatch's own
// message when it fails or prints no job id.
long long submit(const std::vector<std::string>& sbatchLine);

// What Slurm says of one array task or job.
struct TaskState {
    std::string state;   // PENDING, RUNNING, COMPLETED, CANCELLED, FAILED, ...; "" when Slurm no longer knows it
    bool live() const;   // pending, running, or on its way (configuring, completing, requeued, suspended)
};

// The states of the tasks of these jobs, keyed "JOB_TASK" for array tasks and "JOB" for others.
// ok is false (and error says why) when squeue could not be asked: then nothing is known.
struct QueueView {
    bool ok = false;
    std::string error;
    std::map<std::string, TaskState> tasks;
    TaskState of(long long job, int task) const;   // state "" when not listed
    TaskState of(long long job) const;
};
QueueView askQueue(const std::vector<long long>& jobs);

// Parses squeue -h -r --states=all -o "%i %T" output.
std::map<std::string, TaskState> parseQueue(const std::string& text);

}  // namespace hostsim
