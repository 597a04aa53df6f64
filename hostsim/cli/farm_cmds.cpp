// spanlet-host farm slurm / status / resume: a sequence as a Slurm job array, watched and resumed.
#include <algorithm>
#include <filesystem>
#include <iostream>

#include "cli/commands.h"
#include "render/range_render.h"
#include "project/comp_time.h"
#include "farm/encode.h"
#include "farm/resume.h"
#include "farm/slurm.h"
#include "farm/status.h"
#include "farm/submission.h"
#include "files/image_hash.h"
#include "project/project.h"
#include "support/count_text.h"
#include "support/own_command_line.h"

namespace hostsim::cli {

namespace fs = std::filesystem;

namespace {

// Submits a frame sequence to Slurm as a job array, reports on a job folder and resubmits what is
// unfinished. A submission goes from SlurmOptions through checkOptions and manifestFor to a
// FarmManifest, which is then either printed as a dry run or submitted, with a dependent encode
// job if a video was asked for. Status and resume take no project or module: they start from what
// readFarmStatus finds in the folder, which is thus the state the commands share. Resume holds a
// lock on that folder while it plans and submits.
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

// Works on the text of the path, so the file need not exist yet and symbolic links are not
// followed. From /work, "shot/../f.png" becomes /work/f.png.
std::string absolute(const std::string& path) { return fs::absolute(path).lexically_normal().string(); }

void checkOptions(const SlurmOptions& o) {
    // The first failed check throws, and runSlurm calls this before it loads the module, so a
    // plain mistake is answered quickly.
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
    // The extension is compared in lower case, so f_[####].PNG is accepted as well.
    std::string ext = fs::path(o.out).extension().string();
    std::transform(ext.begin(), ext.end(), ext.begin(), ::tolower);
    if (ext != ".png") throw Error("--out \"" + o.out + "\" is not a PNG sequence (the frames must end in .png)");
    // front() needs a name that is not empty; the extension check above ensures it, since a path
    // without a file name has no extension.
    if (fs::path(o.out).filename().string().front() == '.') {
        throw Error("--out \"" + o.out + "\" names hidden files, which readers of the folder skip as temporary");
    }
    if (!o.time.empty()) checkTimeLimit(o.time);
    // A comma is refused along with white space, so "render,gpu" fails here instead of going to
    // sbatch as a list.
    if (!o.partition.empty() && o.partition.find_first_of(" \t\n,") != std::string::npos) {
        throw Error("--partition \"" + o.partition + "\" is not one partition name");
    }
    if (!o.video.empty()) farmVideoKind(o.video);
    // farm encode writes nowhere but the job's folder, whatever a manifest says: the video too.
    if (!o.video.empty() && fs::absolute(o.video).lexically_normal().parent_path() !=
                                fs::absolute(o.out).lexically_normal().parent_path()) {
        throw Error("--video \"" + o.video + "\" is not in the job's folder '" +
                    fs::absolute(o.out).lexically_normal().parent_path().string() +
                    "' (the folder of --out), the one folder a farm job writes into");
    }
}

// The manifest of a new job: what the options ask, with every path absolute.
FarmManifest manifestFor(const SlurmOptions& o, const std::string& modulePath, const std::vector<int>& frames,
                         const std::string& projectBytes) {
    // m.number is not set here, because it depends on the jobs already in the folder; the dry run
    // fills it in for itself.
    FarmManifest m;
    m.out = absolute(o.out);
    // The job's folder is the one that holds the frames: /farm/shot/f_[####].png gives /farm/shot.
    // The manifest, scripts and frozen project are all placed relative to it.
    m.dir = fs::path(m.out).parent_path().string();
    m.source = absolute(o.file);
    m.frames = o.frames;
    m.chunkSize = o.chunk;
    // The frame text is kept as typed, while the chunks come from the parsed list. Frames 0-239
    // with a chunk of 10 are 240 frames, so 24 tasks.
    m.chunks = splitChunks(frames, o.chunk);
    m.video = o.video.empty() ? "" : absolute(o.video);
    m.claimTimeoutSeconds = parseClaimTimeout(o.claimTimeout);
    m.cpusPerTask = o.cpusPerTask;
    m.host = selfPath();
    m.plugin = absolute(modulePath);
    // Partition and time are added only when given, which leaves the cluster's defaults in force.
    // The CPU count is always stated, and the user's own options follow last, in the order they
    // were typed.
    if (!o.partition.empty()) m.sbatchOptions.push_back("--partition=" + o.partition);
    if (!o.time.empty()) m.sbatchOptions.push_back("--time=" + o.time);
    m.sbatchOptions.push_back("--cpus-per-task=" + std::to_string(o.cpusPerTask));
    m.sbatchOptions.insert(m.sbatchOptions.end(), o.sbatchOptions.begin(), o.sbatchOptions.end());
    // The hash and the path of the frozen copy are both derived from the same bytes, so they
    // describe one content even if the source project is edited after submission.
    m.projectHash = contentHash(projectBytes.data(), projectBytes.size());
    m.project = frozenProjectPath(m.dir, projectBytes);
    return m;
}

void printDryRun(FarmManifest& m, int maxRunning) {
    // This is the number the job would get now. Another job submitted in the meantime would move
    // it on.
    m.number = nextManifestNumber(m.dir);
    // A new job submits every chunk, so the array line is built from all the indices.
    std::vector<int> all;
    for (const Chunk& c : m.chunks) all.push_back(c.index);
    std::cout << "# " << scriptPath(m.dir, m.number) << " (dry run: nothing written, nothing submitted)\n"
              << renderScript(m) << "\n" << shellLine(renderSbatch(m, all, maxRunning)) << "\n";
    if (!m.video.empty()) {
        // The encode job has to name the render job it waits for, and Slurm assigns that id only
        // on submission, so a placeholder stands in its place.
        std::cout << "\n# " << encodeScriptPath(m.dir, m.number) << "\n" << encodeScript(m) << "\n"
                  << shellLine(encodeSbatch(m, "afterok:<JOBID>")) << "\n";
    }
}

void runSlurm(const std::string& modulePath, const SlurmOptions& o) {
    checkOptions(o);
    // The frames are checked against the composition here, not in a hundred failing tasks.
    auto host = startHost(modulePath);
    // The raw bytes are kept beside the parsed project: the hash and the submission use the bytes,
    // while the parsed form supplies the timeline that the frame list is checked against.
    const std::string bytes = readFileBytes(o.file);
    Project project = loadProject(o.file, host->controls());
    std::vector<int> frames = parseFrameList(o.frames, 1, project.comp.timeline);
    FarmManifest m = manifestFor(o, modulePath, frames, bytes);
    // Placed before the dry run returns, so a preview is held to the same checks as a real
    // submission.
    checkFolderAgrees(m.dir, m.projectHash, m.out);
    if (o.dryRun) return printDryRun(m, o.maxRunning);

    // The render job goes first because its id is what the encode job depends on.
    const long long id = submitRenderJob(m, bytes, o.maxRunning, unixNow());
    std::cout << "farm job " << m.number << " in " << m.dir << ": Slurm job " << id << ", "
              << countOf((long long)m.chunks.size(), "task") << " of up to " << countOf(m.chunkSize, "frame") << " (" << countOf((long long)frames.size(), "frame")
              << ")\n";
    if (!m.video.empty()) {
        long long encode = 0;
        try {
            // With afterok, Slurm starts the encode job only once the render job has finished
            // successfully; for an array this means all its tasks. Render job 812 gives
            // "afterok:812".
            encode = submitEncodeJob(m, "afterok:" + std::to_string(id), unixNow());
        } catch (const Error& e) {
            // The render job is already in the queue at this point, so the message has to say so;
            // otherwise the user might submit the whole sequence again instead of resuming.
            throw Error(std::string(e.what()) + "\nthe frames are being rendered (Slurm job " + std::to_string(id) +
                        "); spanlet-host farm resume " + m.dir + " submits the encode job again");
        }
        std::cout << "encode job " << encode << " makes " << m.video << " once every task has succeeded\n";
    }
    std::cout << "spanlet-host farm status " << m.dir << " shows its progress\n";
}

void runStatus(const std::string& dir, bool json) {
    // Both output forms are made from this one reading of the folder. Unlike resume, this function
    // takes no FolderLock itself.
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
    // Repeated here because resume has its own options, which do not pass through checkOptions.
    // Zero stays valid and means no cap.
    if (o.maxRunning < 0) throw Error("--max-running " + std::to_string(o.maxRunning) + " is not a number of tasks");
    // Taken before the status is read and held until the function returns, so the plan and the
    // submissions made from it fall under one lock. A dry run takes it too.
    FolderLock lock(o.dir);
    FarmStatus status = readFarmStatus(o.dir, unixNow());
    ResumePlan plan = planResume(status, o.forceClaims);
    // Each message is flushed so that it is seen when its step happens, even if a later submission
    // is slow or throws.
    const Say say = [](const std::string& text) { std::cout << text << std::flush; };
    // Abandoned claims are dealt with before any chunk is resubmitted, so that the new tasks do
    // not meet claims that were to be removed.
    takeOverAbandoned(status, plan, o.forceClaims, o.dryRun, say);
    // These frames are reported rather than treated as an error: their claims are still younger
    // than the timeout, and the user can wait or force them.
    if (!plan.waiting.empty()) {
        std::cout << "frames " << frameListText(plan.waiting) << " hold claims of tasks that have ended; tasks take them "
                  << "over once the claims are older than the claim timeout (" << status.claimTimeoutSeconds
                  << " s), or now with --force-claims\n";
    }
    // The job ids returned here are passed on to the encode step, so the chunks must be
    // resubmitted before the encodes.
    const std::map<int, long long> submitted = resubmitChunks(status, plan, o.maxRunning, o.dryRun, unixNow(), say);
    resubmitEncodes(status, plan, submitted, o.dryRun, unixNow(), say);
    // An empty plan has two meanings: the job is complete, or frames are missing but none can be
    // resubmitted yet. complete() tells them apart.
    if (plan.chunks.empty() && plan.encodes.empty()) {
        std::cout << (status.complete() ? "nothing to resume: every frame is on disk\n"
                                        : "nothing to resubmit now: every missing frame is being rendered or waits "
                                          "for its claim to time out\n");
    }
}

}  // namespace

void addFarmCommands(CLI::App& app, const std::string& modulePath) {
    auto* farm = app.add_subcommand("farm", "render a sequence on a Slurm cluster, watch, resume and verify it");
    // Exactly one subcommand is needed, so a bare "farm" is a usage error and not a silent
    // success.
    farm->require_subcommand(1);
    farm->footer("Examples:\n"
                 "  spanlet-host farm slurm shot.json --frames 0-239 --chunk 10 --out /farm/shot/f_[####].png "
                 "--video /farm/shot/shot.mp4\n"
                 "  spanlet-host farm status /farm/shot\n"
                 "  spanlet-host farm resume /farm/shot --force-claims\n"
                 "  spanlet-host farm verify /farm/shot --sample 5");

    // Shared with the callback, which runs during parsing, after this function has returned; a
    // local object would be gone by then.
    auto s = std::make_shared<SlurmOptions>();
    auto* slurm = farm->add_subcommand("slurm", "submit FILE's frames as a Slurm job array, one task per chunk");
    slurm->add_option("FILE", s->file, "the project")->required();
    slurm->add_option("--frames", s->frames, "A-B, A, or a comma list of both")->required()->type_name("A-B[,C,...]");
    slurm->add_option("--chunk", s->chunk, "frames per task")->required();
    slurm->add_option("--out", s->out, "the frame pattern, e.g. shot/f_[####].png; its folder holds the job")
        ->required()
        ->type_name("PATTERN");
    slurm->add_option("--video", s->video, "also a video from the frames, by a job that waits for every task")
        ->type_name("VIDEO");
    slurm->add_option("--partition", s->partition, "the Slurm partition (default: the cluster's)")->type_name("NAME");
    slurm->add_option("--time", s->time, "each task's time limit, as sbatch --time takes it")->type_name("LIMIT");
    slurm->add_option("--max-running", s->maxRunning, "at most this many tasks at once (0: no cap)")->capture_default_str();
    slurm->add_option("--cpus-per-task", s->cpusPerTask, "CPUs for each task; it renders with as many processes")
        ->capture_default_str();
    slurm->add_option("--claim-timeout", s->claimTimeout, "a claim older than this is abandoned and taken over (600s, 10m, 1h)")
        ->capture_default_str()
        ->type_name("TIME");
    // A vector option in CLI11 would otherwise also take the words that follow it. With extra
    // arguments off, each --sbatch-option takes one value and is repeated for more.
    slurm->add_option("--sbatch-option", s->sbatchOptions, "one more sbatch option, e.g. --account=vfx (repeatable)")
        ->allow_extra_args(false)
        ->type_name("OPT");
    slurm->add_flag("--dry-run", s->dryRun, "print the script and the sbatch line; write and submit nothing");
    slurm->footer("Example:\n  spanlet-host farm slurm shot.json --frames 0-239 --chunk 10 --out /farm/shot/f_[####].png "
                  "--partition render --max-running 20 --dry-run");
    slurm->callback([&modulePath, s] { runSlurm(modulePath, *s); });

    // The first member is the folder, the second the --json flag. make_shared with no arguments
    // value-initializes the pair, so the flag starts as false.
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
    // No module path is captured here: resume works from the manifests in the folder, not from
    // this run's module option.
    resume->callback([r] { runResume(*r); });

    // Adds further subcommands to the same farm object, so they also satisfy its requirement of
    // one subcommand.
    addFarmCheckCommands(*farm, modulePath);
}

}  // namespace hostsim::cli
