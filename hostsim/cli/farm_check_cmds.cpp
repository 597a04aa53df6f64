// spanlet-host farm verify / encode: every frame against its reports and a render made here; the video.
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <map>
#include <set>

#include "cli/commands.h"
#include "farm/encode.h"
#include "farm/verify.h"
#include "project/comp_time.h"
#include "project/project.h"
#include "support/count_text.h"
#include "support/error.h"
#include "support/own_command_line.h"

namespace hostsim::cli {

namespace fs = std::filesystem;

namespace {

struct VerifyOptions {
    std::string dir;
    int sample = 3;
};

// Each job's copy of its project: a copy that changed fails the verify (counted into *problems),
// a project changed since the submission is said.
bool projectsHold(const FarmStatus& status, int* problems) {
    std::set<std::string> said;
    bool held = true;
    for (const FarmManifest& m : status.manifests) {
        const ProjectCheck check = checkProject(m);
        for (const std::string& line : {check.problem, check.note}) {
            if (!line.empty() && said.insert(line).second) std::cout << "verify: " << line << "\n";
        }
        if (!check.problem.empty()) ++*problems, held = false;
    }
    return held;
}

// Every frame against its reports; returns the frames on disk and, in *unreported, those no report vouches for.
std::vector<int> checkAgainstReports(const std::vector<FrameCheck>& checks, std::vector<int>* unreported, int* problems) {
    int reported = 0;
    std::vector<int> present;
    for (const FrameCheck& c : checks) {
        if (!c.problem.empty()) {
            std::cout << "frame " << c.frame << " (" << c.file << "): " << c.problem << "\n";
            ++*problems;
            continue;
        }
        present.push_back(c.frame);
        if (c.reported) {
            ++reported;
        } else {
            unreported->push_back(c.frame);
        }
    }
    std::cout << "verify: " << countOf((long long)checks.size(), "frame") << ", " << reported
              << " match the hashes their reports recorded";
    if (!unreported->empty()) {
        std::cout << ", " << unreported->size() << " had no report (their task was stopped before it reported)";
    }
    std::cout << "\n";
    return present;
}

// The sample and the unreported frames rendered here and compared byte for byte.
void compareWithRenderHere(const std::string& modulePath, const FarmManifest& m, const std::vector<FrameCheck>& checks,
                           const std::vector<int>& sample, int* problems) {
    std::map<int, Image> here = renderHere(selfPath(), modulePath, m, sample);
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
    *problems += differing;
    std::cout << "verify: frames " << frameListText(sample) << " rendered here from " << fs::path(m.project).filename().string()
              << ": " << (differing ? std::to_string(differing) + " differ" : "identical byte for byte") << "\n";
}

void runVerify(const std::string& modulePath, const VerifyOptions& o) {
    if (o.sample < 0) throw Error("--sample " + std::to_string(o.sample) + " is not a number of frames (0 or more)");
    FarmStatus status = readFarmStatus(o.dir, unixNow());
    int problems = 0;
    const bool projectHeld = projectsHold(status, &problems);
    const std::vector<FrameCheck> checks = checkFrames(status);
    std::vector<int> unreported;
    const std::vector<int> present = checkAgainstReports(checks, &unreported, &problems);
    // The unreported frames are proven the other way: rendered here, byte for byte.
    std::vector<int> sample = sampleFrames(present, o.sample);
    sample.insert(sample.end(), unreported.begin(), unreported.end());
    std::sort(sample.begin(), sample.end());
    sample.erase(std::unique(sample.begin(), sample.end()), sample.end());
    if (!sample.empty() && projectHeld) compareWithRenderHere(modulePath, status.manifests.front(), checks, sample, &problems);
    if (problems > 0) throw Error("verify found " + countOf(problems, "bad or missing frame") + " in " + o.dir);
    std::cout << "verify: passed\n";
}

struct EncodeOptions {
    std::string dir;
    int job = 0;
};

// The frames go in as they are on disk, after each is checked against its reports: a video is
// made of the farm's frames or not at all, and only in the job's folder.
void runEncode(const std::string& modulePath, const EncodeOptions& o) {
    FarmStatus status = readFarmStatus(o.dir, unixNow(), QueueView{true, "", {}});
    const VideoJob job = videoJobOf(status, o.job);
    auto host = startHost(modulePath);
    const FrameRate rate = loadProject(job.manifest->project, host->controls()).comp.timeline.rate;
    encodeVideo(job, rate);
    std::cout << "wrote " << job.manifest->video << " (" << countOf((long long)job.files.size(), "frame") << " at "
              << formatFrameRate(rate) << " fps)\n";
}

}  // namespace

// As with the edit commands, each callback shares ownership of its options and holds modulePath by
// reference, so that string must still exist when the parse runs the callback.
void addFarmCheckCommands(CLI::App& farm, const std::string& modulePath) {
    auto v = std::make_shared<VerifyOptions>();
    auto* verify = farm.add_subcommand("verify", "re-hash DIR's frames against the reports and re-render a sample here");
    // capture_default_str on the next option puts the current value, 3, into the help text, so the
    // help follows the default in VerifyOptions.
    verify->add_option("DIR", v->dir, "the folder of the frames")->required();
    verify->add_option("--sample", v->sample, "frames to render here and compare byte for byte (spread evenly)")
        ->capture_default_str();
    verify->footer("Example:\n  spanlet-host farm verify /farm/shot --sample 5");
    verify->callback([&modulePath, v] { runVerify(modulePath, *v); });

    auto e = std::make_shared<EncodeOptions>();
    auto* encode = farm.add_subcommand("encode", "make the video of farm job N from its frames (the encode job runs it)");
    encode->add_option("DIR", e->dir, "the folder of the frames")->required();
    // Being required, --job always replaces the 0 that EncodeOptions starts with.
    encode->add_option("--job", e->job, "the farm job (farm-N.json)")->required();
    encode->footer("Example:\n  spanlet-host farm encode /farm/shot --job 1");
    encode->callback([&modulePath, e] { runEncode(modulePath, *e); });
}

}  // namespace hostsim::cli
