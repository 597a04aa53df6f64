// Batch scripts and sbatch lines for a farm job, and the task states squeue reports.
#include "farm/slurm.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>

#include "support/count_text.h"
#include "support/error.h"
#include "support/subprocess.h"

namespace hostsim {

namespace {

// What the queue query writes to its standard error, word for word, when none of the job ids
// asked about is known any more (they ended longer ago than the cluster keeps them): that answer
// is an empty queue, so status and resume go by the frames on disk; any other failure is one.
constexpr const char* kNoJobKnown = "Invalid job id specified";

// Each chunk becomes one arm of the "case $chunk in" block in renderScript. Chunk 3 with frame
// list 30-39 gives an arm for 3 that sets frames to the quoted 30-39, the variable the start
// record and the render command read later.
std::string chunkTable(const FarmManifest& m) {
    std::string table;
    for (const Chunk& c : m.chunks) table += "  " + std::to_string(c.index) + ") frames=" + shellQuote(c.frameList) + " ;;\n";
    return table;
}

// Slurm expands %x in --output names, and gives up on every one when the name holds a backslash.
std::string slurmFileName(const std::string& path) {
    // Without this check the %4a and %A that renderSbatch appends would stay unexpanded, and the
    // tasks of an array would share one log name.
    if (path.find('\\') != std::string::npos) {
        throw Error("the folder '" + path + "' holds a backslash, which Slurm's output file names cannot carry");
    }
    std::string escaped;
    // A folder named 50%x is passed on as 50%%x, which Slurm turns back into 50%x. Callers append
    // their own %4a, %A or %j after this call, since a percent sign inside path would be doubled
    // and lose its meaning.
    for (char c : path) escaped += c == '%' ? std::string("%%") : std::string(1, c);
    return escaped;
}

// Whole seconds as render takes them; a timeout under one second is one.
std::string claimSeconds(double seconds) { return std::to_string(std::max<long long>(1, std::llround(seconds))) + "s"; }

// Empty text does not count as digits. clockParts relies on that to refuse "5:" and ":30", and
// submit to refuse an empty job id.
bool digits(const std::string& text) {
    return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// One to three numbers joined by ':'.
bool clockParts(const std::string& text) {
    std::size_t parts = 1, from = 0;
    for (std::size_t colon; (colon = text.find(':', from)) != std::string::npos; from = colon + 1, ++parts) {
        if (!digits(text.substr(from, colon - from))) return false;
    }
    // The last piece has no colon after it, so the loop leaves it to be checked here. "1:30:00"
    // arrives with parts at 3 and passes; "1:2:3:4" arrives with 4 and fails.
    return parts <= 3 && digits(text.substr(from));
}

std::string jobName(const FarmManifest& m) { return "spanlet-farm-" + std::to_string(m.number); }

}  // namespace

// Builds the whole script as text. The order inside it matters: the chunk picks its frames, the
// start record is written, the traps are set, and only then does render run, with finish appending
// the exit record. readRun later draws its outcome from those two records, so their key=value form
// has to stay in step with it.
std::string renderScript(const FarmManifest& m) {
    std::ostringstream s;
    // Paths go through shellQuote so that spaces or quotes in them remain part of one word. The
    // prefix must come out as taskPrefix builds it, for example farm-2-chunk0007-job812, because
    // readRun and readChunks look for .task, .err and .json under that name. Bash runs a trap only
    // after the foreground command has ended, so on TERM finish waits for render to stop before it
    // moves the report and records 143.
    s << "#!/bin/bash\n"
      << "# Spanlet farm job " << m.number << ": frames " << m.frames << " in " << countOf((long long)m.chunks.size(), "chunk") << " of "
      << m.chunkSize << ", written by spanlet-host farm slurm.\n"
      << "# Slurm runs it as an array; the task's index is its chunk. The task renders its chunk with\n"
      << "# --skip-existing, so a frame already on disk or being rendered elsewhere is left alone, and\n"
      << "# leaves its report (.json), messages (.err) and start/exit record (.task) beside the frames.\n"
      << "set -u\n"
      << "spanlet_host=" << shellQuote(m.host) << "\n"
      << "plugin=" << shellQuote(m.plugin) << "\n"
      << "project=" << shellQuote(m.project) << "\n"
      << "pattern=" << shellQuote(m.out) << "\n"
      << "stem=" << shellQuote(m.dir + "/farm-" + std::to_string(m.number) + "-chunk") << "\n"
      << "chunk=${SLURM_ARRAY_TASK_ID:?runs as a Slurm array task (sbatch --array)}\n"
      << "case $chunk in\n"
      << chunkTable(m) << "  *) echo \"spanlet farm: job " << m.number << " has no chunk $chunk\" >&2; exit 2 ;;\n"
      << "esac\n"
      << "prefix=$(printf '%s%04d-job%s' \"$stem\" \"$chunk\" \"${SLURM_ARRAY_JOB_ID:-${SLURM_JOB_ID:-0}}\")\n"
      << "printf 'start=%s host=%s task=%s_%s frames=%s\\n' \"$(date +%s.%N)\" \"$(hostname)\" "
         "\"${SLURM_ARRAY_JOB_ID:-0}\" \"$chunk\" \"$frames\" >\"$prefix.task\"\n"
      << "# The report appears whole or not at all; the exit line says how the task ended, also when\n"
      << "# it is cancelled (render stops cleanly on TERM and INT, and so does this script).\n"
      << "finish() {\n"
      << "  if [ -s \"$prefix.json.part\" ]; then mv -f \"$prefix.json.part\" \"$prefix.json\"; else rm -f \"$prefix.json.part\"; fi\n"
      << "  printf 'exit=%s end=%s\\n' \"$1\" \"$(date +%s.%N)\" >>\"$prefix.task\"\n"
      << "  exit \"$1\"\n"
      << "}\n"
      << "trap 'finish 143' TERM\n"
      << "trap 'finish 130' INT\n"
      << "\"$spanlet_host\" --plugin \"$plugin\" render \"$project\" --frames \"$frames\" --skip-existing"
      << " --claim-timeout " << claimSeconds(m.claimTimeoutSeconds) << " --jobs " << m.cpusPerTask
      << " --quiet --out \"$pattern\" --json >\"$prefix.json.part\" 2>\"$prefix.err\"\n"
      << "finish $?\n";
    return s.str();
}

// With exec the farm encode process takes the shell's place, so its exit status becomes that of
// the Slurm job.
std::string encodeScript(const FarmManifest& m) {
    return "#!/bin/bash\n"
           "# Spanlet farm job " + std::to_string(m.number) + ": the video, once every chunk has finished.\n"
           "# farm encode checks that every frame is there and matches its report before encoding.\n"
           "exec " + shellQuote(m.host) + " --plugin " + shellQuote(m.plugin) + " farm encode " + shellQuote(m.dir) +
           " --job " + std::to_string(m.number) + "\n";
}

void checkTimeLimit(const std::string& text) {
    const std::size_t dash = text.find('-');
    // Text without a dash is a clock alone, such as "90" or "1:30:00". With a dash the part before
    // it is the days: "2-12:30" splits into "2" and "12:30", while "2-" fails because the clock is
    // empty. Only the shape is checked here, and the two words must be in capitals.
    const bool ok = text == "UNLIMITED" || text == "INFINITE" ||
                    (dash == std::string::npos ? clockParts(text)
                                               : digits(text.substr(0, dash)) && clockParts(text.substr(dash + 1)));
    if (!ok) {
        throw Error("--time \"" + text + "\" is not a Slurm time limit (MINUTES, MM:SS, HH:MM:SS, D-HH, D-HH:MM, "
                    "D-HH:MM:SS or UNLIMITED)");
    }
}

std::string arrayRange(const std::vector<int>& chunks, int maxRunning) {
    std::string range = frameListText(chunks);
    // Slurm reads the number after the percent sign as the most tasks to run at once: chunks 0 to
    // 3 with maxRunning 2 give "0-3%2". Zero or less adds no limit.
    if (maxRunning > 0) range.append("%").append(std::to_string(maxRunning));
    return range;
}

std::vector<std::string> renderSbatch(const FarmManifest& m, const std::vector<int>& chunks, int maxRunning) {
    std::vector<std::string> line = {"sbatch", "--parsable", "--job-name=" + jobName(m)};
    // sbatch lets the later of two equal options count, so the manifest's options can replace the
    // job name above but not the array range or the log name added below.
    line.insert(line.end(), m.sbatchOptions.begin(), m.sbatchOptions.end());
    line.push_back("--array=" + arrayRange(chunks, maxRunning));
    // taskPrefix's names: %4a is the chunk in four digits, %A the array's job id.
    line.push_back("--output=" + slurmFileName(m.dir + "/farm-" + std::to_string(m.number) + "-chunk") +
                   "%4a-job%A.log");
    // The script has to be the last word, as sbatch hands whatever follows it to the script as
    // arguments.
    line.push_back(scriptPath(m.dir, m.number));
    return line;
}

std::vector<std::string> encodeSbatch(const FarmManifest& m, const std::string& dependency) {
    std::vector<std::string> line = {"sbatch", "--parsable", "--job-name=" + jobName(m) + "-encode"};
    line.insert(line.end(), m.sbatchOptions.begin(), m.sbatchOptions.end());
    // A failed chunk never satisfies afterok; without this the encode job would wait forever.
    line.push_back("--dependency=" + dependency);
    line.push_back("--kill-on-invalid-dep=yes");
    line.push_back("--output=" + slurmFileName(m.dir + "/farm-" + std::to_string(m.number)) + "-encode-job%j.log");
    line.push_back(encodeScriptPath(m.dir, m.number));
    return line;
}

long long submit(const std::vector<std::string>& sbatchLine) {
    ProgramRun run;
    try {
        run = runProgram(sbatchLine);
    } catch (const Error& e) {
        throw Error(std::string(e.what()) + " (Slurm's sbatch: Debian package slurm-client, on a machine of the cluster)");
    }
    // The text serves the error messages only. Standard error is preferred, with standard output
    // as the fallback when it is empty.
    std::string said = run.err.empty() ? run.out : run.err;
    while (!said.empty() && (said.back() == '\n' || said.back() == ' ')) said.pop_back();
    if (run.exitCode != 0) {
        throw Error("sbatch failed (exit " + std::to_string(run.exitCode) + "): " + (said.empty() ? "no message" : said));
    }
    // --parsable prints "JOBID" or "JOBID;CLUSTER".
    const std::string id = run.out.substr(0, run.out.find_first_of(";\n"));
    // The id is cut from standard output alone, so a warning on standard error does not spoil it:
    // "812;alpha" gives "812". A long long holds any number of 18 digits, so the length limit
    // keeps stoll from throwing on overflow.
    if (!digits(id) || id.size() > 18) throw Error("sbatch printed no job id: " + said);
    return std::stoll(id);
}

bool TaskState::live() const {
    // The set names the states that are over, so a state it does not list counts as live and its
    // frames are not taken for abandoned. The empty state is in the set: a task Slurm no longer
    // lists is not live.
    static const std::set<std::string> ended = {"", "COMPLETED", "CANCELLED", "FAILED", "TIMEOUT", "NODE_FAIL",
                                                "PREEMPTED", "BOOT_FAIL", "DEADLINE", "OUT_OF_MEMORY", "SPECIAL_EXIT",
                                                "REVOKED"};
    return !ended.count(state);
}

TaskState QueueView::of(long long job, int task) const {
    auto it = tasks.find(std::to_string(job) + "_" + std::to_string(task));
    return it == tasks.end() ? TaskState{} : it->second;
}

// Array tasks are keyed with their index, as in "812_7", so this finds jobs without an array, such
// as the encode job.
TaskState QueueView::of(long long job) const {
    auto it = tasks.find(std::to_string(job));
    return it == tasks.end() ? TaskState{} : it->second;
}

// Reads pairs of words, so "812_0 RUNNING" and "812_1 PENDING" give two entries. When an id
// appears twice the later state stays.
std::map<std::string, TaskState> parseQueue(const std::string& text) {
    std::map<std::string, TaskState> tasks;
    std::istringstream lines(text);
    std::string id, state;
    while (lines >> id >> state) tasks[id] = TaskState{state};
    return tasks;
}

QueueView askQueue(const std::vector<long long>& jobs) {
    QueueView view;
    // With nothing submitted there is nothing to ask, and the empty view counts as a known answer,
    // so squeue need not be installed.
    if (jobs.empty()) {
        view.ok = true;
        return view;
    }
    std::string list;
    for (long long j : jobs) list.append(list.empty() ? "" : ",").append(std::to_string(j));
    ProgramRun run;
    try {
        // --array gives each task its own line, where squeue would otherwise fold pending ones
        // into a form like 812_[0-9] that QueueView::of could not look up. --states=all adds the
        // tasks that have ended.
        run = runProgram({"squeue", "--noheader", "--array", "--states=all", "--format=%i %T", "--jobs=" + list});
    } catch (const Error& e) {
        // The failure is kept in the view instead of thrown, so that the folder can still be read
        // without Slurm.
        view.error = e.what();
        return view;
    }
    if (run.exitCode != 0) {
        // Jobs that ended longer ago than the cluster keeps them: the queue is empty, and status
        // and resume go by the frames on disk.
        if (run.err.find(kNoJobKnown) != std::string::npos) {
            view.ok = true;
            return view;
        }
        std::string said = run.err;
        while (!said.empty() && said.back() == '\n') said.pop_back();
        view.error = "squeue failed (exit " + std::to_string(run.exitCode) + "): " + said;
        return view;
    }
    view.ok = true;
    view.tasks = parseQueue(run.out);
    return view;
}

}  // namespace hostsim
