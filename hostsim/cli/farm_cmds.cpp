// spanlet-host farm slurm / status / resume: a sequence as a Slurm job array, watched and resumed.
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "cli/farm_common.h"
#include "render/range_render.h"
#include "project/comp_time.h"
#include "farm/resume.h"
#include "farm/slurm.h"
#include "farm/status.h"
#include "files/atomic_file.h"
#include "files/image_hash.h"
#include "project/project.h"

namespace hostsim::cli {

namespace fs = std::filesystem;

namespace {

struct SlurmOptions {
    std::string file;
    std::string frames;
    int chunk = 0;
    std::string out;
    std::string video;
    std::string partition;
    std::string time;
    int maxRunning = 0;
    int cpusPerTask = 1;
    std::string claimTimeout = "10m";
    std::vector<std::string> sbatchOptions;
    bool dryRun = false;
};

std::string absolute(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

void checkOptions(const SlurmOptions& o) {
    if (o.chunk < 1) throw Error("--chunk " + std::to_string(o.chunk) + " is not a number of frames per task (1 or more)");
    if (o.maxRunning < 0) {
        throw Error("--max-running " + std::to_string(o.maxRunning) + " is not a number of tasks (1 or more; 0: no cap)");
    }
    if (o.cpusPerTask < 1 || o.cpusPerTask > 1024) {
        throw Error("--cpus-per-task " + std::to_string(o.cpusPerTask) + " is outside 1 to 1024");
    }
    if (!hasFramePattern(o.out)) {
        throw Error("--out \"" + o.out + "\" has no frame number; a farm writes one PNG per frame, e.g. shot/f_[####].png");
    }
    std::string ext = fs::path(o.out).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".png") throw Error("--out \"" + o.out + "\" is not a PNG sequence (the frames must end in .png)");
    if (fs::path(o.out).filename().string().front() == '.') {
        throw Error("--out \"" + o.out + "\" names hidden files, which readers of the folder skip as temporary");
    }
    if (!o.time.empty()) checkTimeLimit(o.time);
    if (!o.partition.empty() && o.partition.find_first_of(" \t\n,") != std::string::npos) {
        throw Error("--partition \"" + o.partition + "\" is not one partition name");
    }
    if (!o.video.empty()) checkVideoPath(o.video);
}

// The folder's earlier submissions must be of the same project into the same frames: otherwise
// --skip-existing would keep another project's frames as if they were this one's.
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

void writeScript(const std::string& path, const std::string& text) {
    writeTextFileSafely(path, text);
    chmod(path.c_str(), 0755);
}

void runSlurm(const std::string& modulePath, const SlurmOptions& o) {
    checkOptions(o);
    const std::string out = absolute(o.out);
    const std::string dir = fs::path(out).parent_path().string();

    // The frames are checked against the composition here, not in a hundred failing tasks.
    auto host = startHost(modulePath);
    const std::string bytes = readFileBytes(o.file);
    Project project = loadProject(o.file, host->controls());
    std::vector<int> frames = parseFrameList(o.frames, 1, project.comp.timeline);

    FarmManifest m;
    m.dir = dir;
    m.source = absolute(o.file);
    m.out = out;
    m.frames = o.frames;
    m.chunkSize = o.chunk;
    m.chunks = splitChunks(frames, o.chunk);
    m.video = o.video.empty() ? "" : absolute(o.video);
    m.claimTimeoutSeconds = parseClaimTimeout(o.claimTimeout);
    m.cpusPerTask = o.cpusPerTask;
    m.host = selfPath();
    m.plugin = absolute(modulePath);
    if (!o.partition.empty()) m.sbatchOptions.push_back("--partition=" + o.partition);
    if (!o.time.empty()) m.sbatchOptions.push_back("--time=" + o.time);
    m.sbatchOptions.push_back("--cpus-per-task=" + std::to_string(o.cpusPerTask));
    m.sbatchOptions.insert(m.sbatchOptions.end(), o.sbatchOptions.begin(), o.sbatchOptions.end());
    std::vector<int> all;
    for (const Chunk& c : m.chunks) all.push_back(c.index);

    m.projectHash = contentHash(bytes.data(), bytes.size());
    m.project = frozenProjectPath(dir, bytes);
    checkFolderAgrees(dir, m.projectHash, out);

    if (o.dryRun) {
        m.number = nextManifestNumber(dir);
        std::cout << "# " << scriptPath(dir, m.number) << " (dry run: nothing written, nothing submitted)\n"
                  << renderScript(m) << "\n" << shellLine(renderSbatch(m, all, o.maxRunning)) << "\n";
        if (!m.video.empty()) {
            std::cout << "\n# " << encodeScriptPath(dir, m.number) << "\n" << encodeScript(m) << "\n"
                      << shellLine(encodeSbatch(m, "afterok:<JOBID>")) << "\n";
        }
        return;
    }

    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw Error("cannot make the folder '" + dir + "': " + ec.message());
    FolderLock lock(dir);
    checkFolderAgrees(dir, m.projectHash, out);
    freezeProject(bytes, dir);
    claimManifestNumber(&m);
    long long id = 0;
    try {
        writeScript(scriptPath(dir, m.number), renderScript(m));
        if (!m.video.empty()) writeScript(encodeScriptPath(dir, m.number), encodeScript(m));
        id = submit(renderSbatch(m, all, o.maxRunning));
    } catch (...) {
        // Nothing was submitted: leave no job behind that status would report.
        fs::remove(manifestPath(dir, m.number), ec);
        fs::remove(scriptPath(dir, m.number), ec);
        fs::remove(encodeScriptPath(dir, m.number), ec);
        throw;
    }
    m.jobs.push_back({id, "render", all, "", unixNow()});
    saveManifest(m);
    std::cout << "farm job " << m.number << " in " << dir << ": Slurm job " << id << ", " << m.chunks.size()
              << " tasks of up to " << m.chunkSize << " frames (" << frames.size() << " frames)\n";
    if (!m.video.empty()) {
        const std::string dependency = "afterok:" + std::to_string(id);
        long long encode = 0;
        try {
            encode = submit(encodeSbatch(m, dependency));
        } catch (const Error& e) {
            throw Error(std::string(e.what()) + "\nthe frames are being rendered (Slurm job " + std::to_string(id) +
                        "); spanlet-host farm resume " + dir + " submits the encode job again");
        }
        m.jobs.push_back({encode, "encode", {}, dependency, unixNow()});
        saveManifest(m);
        std::cout << "encode job " << encode << " makes " << m.video << " once every task has succeeded\n";
    }
    std::cout << "spanlet-host farm status " << dir << " shows its progress\n";
}

void runStatus(const std::string& dir, bool json) {
    FarmStatus status = readFarmStatus(dir, unixNow());
    if (json) {
        std::cout << statusJson(status).dump(2) << "\n";
    } else {
        std::cout << describeStatus(status);
    }
}

struct ResumeOptions {
    std::string dir;
    bool forceClaims = false;
    int maxRunning = 0;
    bool dryRun = false;
};

void runResume(const ResumeOptions& o) {
    if (o.maxRunning < 0) throw Error("--max-running " + std::to_string(o.maxRunning) + " is not a number of tasks");
    FolderLock lock(o.dir);
    FarmStatus status = readFarmStatus(o.dir, unixNow());
    ResumePlan plan = planResume(status, o.forceClaims);
    const std::string verb = o.dryRun ? "would " : "";
    for (int frame : plan.takeOver) {
        const FrameStatus& f = *std::find_if(status.frames.begin(), status.frames.end(),
                                             [&](const FrameStatus& s) { return s.frame == frame; });
        if (o.dryRun) {
            std::cout << "would take over the claim of frame " << frame << " (" << f.reason << ")\n";
        } else if (takeOverClaim(f.file + ".claim", f.claim)) {
            std::cout << "took over the claim of frame " << frame << " (" << f.reason << ")\n";
        }
    }
    if (o.forceClaims) {
        for (const std::string& leftover : status.leftovers) {
            if (!o.dryRun) fs::remove(leftover);
            std::cout << verb << "removed " << leftover << " (a temporary file of a task that has ended)\n";
        }
    }
    if (!plan.waiting.empty()) {
        std::cout << "frames " << frameListText(plan.waiting) << " hold claims of tasks that have ended; tasks take them "
                  << "over once the claims are older than the claim timeout (" << status.claimTimeoutSeconds
                  << " s), or now with --force-claims\n";
    }
    std::map<int, long long> submitted;
    for (FarmManifest& m : status.manifests) {
        auto chunks = plan.chunks.find(m.number);
        if (chunks == plan.chunks.end()) continue;
        std::vector<std::string> line = renderSbatch(m, chunks->second, o.maxRunning);
        if (o.dryRun) {
            std::cout << "would resubmit chunks " << frameListText(chunks->second) << " of job " << m.number << ":\n"
                      << shellLine(line) << "\n";
            continue;
        }
        long long id = submit(line);
        submitted[m.number] = id;
        m.jobs.push_back({id, "render", chunks->second, "", unixNow()});
        saveManifest(m);
        std::cout << "resubmitted chunks " << frameListText(chunks->second) << " of job " << m.number << " as Slurm job "
                  << id << "\n";
    }
    for (FarmManifest& m : status.manifests) {
        if (std::find(plan.encodes.begin(), plan.encodes.end(), m.number) == plan.encodes.end()) continue;
        // After this resume's tasks succeed, and once every other task of the folder still running has ended.
        std::vector<std::string> after;
        if (submitted.count(m.number)) after.push_back("afterok:" + std::to_string(submitted[m.number]));
        for (const ChunkStatus& c : status.chunks) {
            const TaskRun* run = c.latest();
            if (run && run->live()) after.push_back("afterany:" + std::to_string(run->jobId));
        }
        std::sort(after.begin(), after.end());
        after.erase(std::unique(after.begin(), after.end()), after.end());
        std::string dependency;
        for (const std::string& a : after) dependency += (dependency.empty() ? "" : ",") + a;
        std::vector<std::string> line = encodeSbatch(m, dependency);
        if (o.dryRun) {
            std::cout << "would submit the encode job of job " << m.number << ":\n" << shellLine(line) << "\n";
            continue;
        }
        long long id = submit(line);
        m.jobs.push_back({id, "encode", {}, dependency, unixNow()});
        saveManifest(m);
        std::cout << "encode job " << id << " makes " << m.video << "\n";
    }
    if (plan.chunks.empty() && plan.encodes.empty()) {
        std::cout << (status.complete() ? "nothing to resume: every frame is on disk\n"
                                        : "nothing to resubmit now: every missing frame is being rendered or waits "
                                          "for its claim to time out\n");
    }
}

}  // namespace

void addFarmCommands(CLI::App& app, const std::string& modulePath) {
    auto* farm = app.add_subcommand("farm", "render a sequence on a Slurm cluster, watch, resume and verify it");
    farm->require_subcommand(1);
    farm->footer("Examples:\n"
                 "  spanlet-host farm slurm shot.json --frames 0-239 --chunk 10 --out /farm/shot/f_[####].png "
                 "--video /farm/shot/shot.mp4\n"
                 "  spanlet-host farm status /farm/shot\n"
                 "  spanlet-host farm resume /farm/shot --force-claims\n"
                 "  spanlet-host farm verify /farm/shot --sample 5");

    auto s = std::make_shared<SlurmOptions>();
    auto* slurm = farm->add_subcommand("slurm", "submit FILE's frames as a Slurm job array, one task per chunk");
    slurm->add_option("FILE", s->file, "the project")->required();
    slurm->add_option("--frames", s->frames, "A-B, A, or a comma list of both")->required();
    slurm->add_option("--chunk", s->chunk, "frames per task")->required();
    slurm->add_option("--out", s->out, "the frame pattern, e.g. shot/f_[####].png; its folder holds the job")->required();
    slurm->add_option("--video", s->video, "also a video from the frames, by a job that waits for every task");
    slurm->add_option("--partition", s->partition, "the Slurm partition (default: the cluster's)");
    slurm->add_option("--time", s->time, "each task's time limit, as sbatch --time takes it");
    slurm->add_option("--max-running", s->maxRunning, "at most this many tasks at once (0: no cap)")->capture_default_str();
    slurm->add_option("--cpus-per-task", s->cpusPerTask, "CPUs for each task; it renders with as many processes")
        ->capture_default_str();
    slurm->add_option("--claim-timeout", s->claimTimeout, "a claim older than this is abandoned and taken over (600s, 10m, 1h)")
        ->capture_default_str();
    slurm->add_option("--sbatch-option", s->sbatchOptions, "one more sbatch option, e.g. --account=vfx (repeatable)")
        ->allow_extra_args(false);
    slurm->add_flag("--dry-run", s->dryRun, "print the script and the sbatch line; write and submit nothing");
    slurm->footer("Example:\n  spanlet-host farm slurm shot.json --frames 0-239 --chunk 10 --out /farm/shot/f_[####].png "
                  "--partition render --max-running 20 --dry-run");
    slurm->callback([&modulePath, s] { runSlurm(modulePath, *s); });

    auto st = std::make_shared<std::pair<std::string, bool>>();
    auto* status = farm->add_subcommand("status", "which frames of DIR are done, claimed, missing or failed");
    status->add_option("DIR", st->first, "the folder of the frames")->required();
    status->add_flag("--json", st->second, "the same as one JSON object");
    status->footer("Example:\n  spanlet-host farm status /farm/shot --json");
    status->callback([st] { runStatus(st->first, st->second); });

    auto r = std::make_shared<ResumeOptions>();
    auto* resume = farm->add_subcommand("resume", "resubmit only the chunks of DIR that still miss frames");
    resume->add_option("DIR", r->dir, "the folder of the frames")->required();
    resume->add_flag("--force-claims", r->forceClaims,
                     "take over at once the claims of tasks Slurm says have ended, and their temporary files");
    resume->add_option("--max-running", r->maxRunning, "at most this many tasks at once (0: no cap)");
    resume->add_flag("--dry-run", r->dryRun, "say what would be done; change and submit nothing");
    resume->footer("Example:\n  spanlet-host farm resume /farm/shot --force-claims");
    resume->callback([r] { runResume(*r); });

    addFarmCheckCommands(*farm, modulePath);
}

}  // namespace hostsim::cli
