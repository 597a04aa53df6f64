// spanlet-host farm verify / encode: every frame against its reports and a render made here; the video.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>

#include "cli/farm_common.h"
#include "project/comp_time.h"
#include "support/error.h"
#include "farm/verify.h"
#include "cli/commands.h"
#include "project/project.h"
#include "support/subprocess.h"
#include "support/count_text.h"

namespace hostsim::cli {

namespace fs = std::filesystem;

std::string selfPath() {
    std::error_code ec;
    fs::path self = fs::read_symlink("/proc/self/exe", ec);
    if (ec) throw Error("cannot tell where spanlet-host is (/proc/self/exe): " + ec.message());
    return self.string();
}

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

VideoKind checkVideoPath(const std::string& path) {
    std::optional<VideoKind> kind = videoKindFor(path, false);
    if (!kind) throw Error("--video \"" + path + "\" is not a video render writes (.mp4, .mov, .webm or .gif)");
    return *kind;
}

namespace {

// A folder of the system's temporary space, removed with what it holds.
struct TempDir {
    std::string path;
    TempDir() {
        std::string pattern = (fs::temp_directory_path() / "spanlet-verify-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw Error(std::string("cannot make a temporary folder: ") + std::strerror(errno));
        path = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

struct VerifyOptions {
    std::string dir;
    int sample = 3;
};

// Renders frames of the job's frozen project here, with this build, into a temporary folder.
std::map<int, Image> renderHere(const std::string& modulePath, const FarmManifest& m, const std::vector<int>& frames,
                                const TempDir& temp) {
    const std::string pattern = temp.path + "/f_[########].png";
    ProgramRun run = runProgram({selfPath(), "--plugin", modulePath, "render", m.project, "--frames", frameListText(frames),
                                 "--quiet", "--out", pattern});
    if (run.exitCode != 0) {
        throw Error("the render here of frames " + frameListText(frames) + " failed (exit " + std::to_string(run.exitCode) +
                    "): " + run.err);
    }
    std::map<int, Image> images;
    for (int f : frames) images[f] = readPng(expandFramePattern(pattern, f));
    return images;
}

void runVerify(const std::string& modulePath, const VerifyOptions& o) {
    if (o.sample < 0) throw Error("--sample " + std::to_string(o.sample) + " is not a number of frames (0 or more)");
    FarmStatus status = readFarmStatus(o.dir, unixNow());
    std::vector<FrameCheck> checks = checkFrames(status);
    int problems = 0, reported = 0;
    std::vector<int> present, unreported;
    for (const FrameCheck& c : checks) {
        if (!c.problem.empty()) {
            std::cout << "frame " << c.frame << " (" << c.file << "): " << c.problem << "\n";
            ++problems;
            continue;
        }
        present.push_back(c.frame);
        if (c.reported) {
            ++reported;
        } else {
            unreported.push_back(c.frame);
        }
    }
    std::cout << "verify: " << countOf((long long)checks.size(), "frame") << ", " << reported << " match the hashes their reports recorded";
    if (!unreported.empty()) std::cout << ", " << unreported.size() << " had no report (their task was stopped before it reported)";
    std::cout << "\n";

    // The unreported frames are proven the other way: rendered here, byte for byte.
    std::vector<int> sample = sampleFrames(present, o.sample);
    sample.insert(sample.end(), unreported.begin(), unreported.end());
    std::sort(sample.begin(), sample.end());
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    if (!sample.empty()) {
        const FarmManifest& m = status.manifests.front();
        TempDir temp;
        std::map<int, Image> here = renderHere(modulePath, m, sample, temp);
        int differing = 0;
        std::map<int, std::string> files;
        for (const FrameCheck& c : checks) files[c.frame] = c.file;
        for (int f : sample) {
            std::string difference = compareImages(readPng(files[f]), here[f]);
            if (!difference.empty()) {
                std::cout << "frame " << f << " (" << files[f] << "): " << difference << "\n";
                ++differing;
            }
        }
        problems += differing;
        std::cout << "verify: frames " << frameListText(sample) << " rendered here from " << fs::path(m.project).filename().string()
                  << ": " << (differing ? std::to_string(differing) + " differ" : "identical byte for byte") << "\n";
    }
    if (problems > 0) throw Error("verify found " + std::to_string(problems) + " bad or missing frames in " + o.dir);
    std::cout << "verify: passed\n";
}

struct EncodeOptions {
    std::string dir;
    int job = 0;
};

// The frames go in as they are on disk, after each is checked against its reports: a video is
// made of the farm's frames or not at all.
void runEncode(const std::string& modulePath, const EncodeOptions& o) {
    FarmStatus status = readFarmStatus(o.dir, unixNow(), QueueView{true, "", {}});
    const FarmManifest* m = nullptr;
    for (const FarmManifest& each : status.manifests) m = each.number == o.job ? &each : m;
    if (!m) throw Error("'" + o.dir + "' has no farm job " + std::to_string(o.job));
    if (m->video.empty()) throw Error("farm job " + std::to_string(o.job) + " was submitted without --video");
    const VideoKind kind = checkVideoPath(m->video);
    std::map<int, FrameCheck> checks;
    for (const FrameCheck& c : checkFrames(status)) checks[c.frame] = c;
    std::vector<int> frames;
    std::string problems;
    for (const Chunk& c : m->chunks) {
        for (int f : c.frames) {
            frames.push_back(f);
            if (!checks[f].problem.empty()) problems += "\nframe " + std::to_string(f) + ": " + checks[f].problem;
        }
    }
    if (!problems.empty()) throw Error("the video is not made, frames are not right:" + problems);

    auto host = startHost(modulePath);
    const FrameRate rate = loadProject(m->project, host->controls()).comp.timeline.rate;
    Image first = readPng(checks[frames.front()].file);
    VideoEncoder encoder(m->video, kind, first.width, first.height, rate);
    for (int f : frames) {
        Image image = f == frames.front() ? std::move(first) : readPng(checks[f].file);
        encoder.write(image);
    }
    encoder.finish();
    std::cout << "wrote " << m->video << " (" << countOf((long long)frames.size(), "frame") << " at " << formatFrameRate(rate) << " fps)\n";
}

}  // namespace

void addFarmCheckCommands(CLI::App& farm, const std::string& modulePath) {
    auto v = std::make_shared<VerifyOptions>();
    auto* verify = farm.add_subcommand("verify", "re-hash DIR's frames against the reports and re-render a sample here");
    verify->add_option("DIR", v->dir, "the folder of the frames")->required();
    verify->add_option("--sample", v->sample, "frames to render here and compare byte for byte (spread evenly)")
        ->capture_default_str();
    verify->footer("Example:\n  spanlet-host farm verify /farm/shot --sample 5");
    verify->callback([&modulePath, v] { runVerify(modulePath, *v); });

    auto e = std::make_shared<EncodeOptions>();
    auto* encode = farm.add_subcommand("encode", "make the video of farm job N from its frames (the encode job runs it)");
    encode->add_option("DIR", e->dir, "the folder of the frames")->required();
    encode->add_option("--job", e->job, "the farm job (farm-N.json)")->required();
    encode->footer("Example:\n  spanlet-host farm encode /farm/shot --job 1");
    encode->callback([&modulePath, e] { runEncode(modulePath, *e); });
}

}  // namespace hostsim::cli
