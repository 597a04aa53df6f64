// Bringing the test cluster up and down through scripts/slurm-local.sh, and waiting for its jobs.
#include "slurm_cluster.h"

#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "farm/slurm.h"
#include "support/subprocess.h"

namespace hostsim::test {

namespace fs = std::filesystem;

// A script that cannot run or fails leaves its reason in skip_ instead of throwing, so the object
// still exists and its destructor cleans up.
SlurmCluster::SlurmCluster() {
    std::string pattern = (fs::temp_directory_path() / "spanlet-slurm-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make the cluster's folder");
    dir_ = pattern;
    ProgramRun run;
    try {
        run = runProgram({"bash", SPANLET_SLURM_LOCAL, "up", dir_, "--owner", std::to_string(getpid())});
    } catch (const std::exception& e) {
        skip_ = std::string("cannot run scripts/slurm-local.sh: ") + e.what();
        return;
    }
    if (run.exitCode != 0) {
        skip_ = (run.exitCode == 3 ? "Slurm is not usable here: " : "the one-machine Slurm cluster did not come up: ") +
                run.err + run.out;
        return;
    }
    up_ = true;
    // Set only once the cluster is up; child processes started later inherit it.
    setenv("SLURM_CONF", (dir_ + "/slurm.conf").c_str(), 1);
}

SlurmCluster::~SlurmCluster() {
    // down runs even when up failed half-way: it stops only what up recorded.
    try {
        // An exception leaving a destructor would end the test process. The folder goes only
        // afterwards, since down is given its path.
        runProgram({"bash", SPANLET_SLURM_LOCAL, "down", dir_});
    } catch (...) {
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
}

bool SlurmCluster::waitForJobs(const std::vector<long long>& jobs, double timeoutSeconds) const {
    auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
    // Polls every 200 ms, so 120 s allows at most about 600 queries; a timeout of zero returns
    // false without asking.
    while (std::chrono::steady_clock::now() < until) {
        QueueView view = askQueue(jobs);
        // A failed query counts as live, so it is not mistaken for finished jobs; jobs absent from
        // a good answer count as ended.
        bool live = !view.ok;
        for (const auto& [id, state] : view.tasks) live = live || state.live();
        if (!live) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

}  // namespace hostsim::test
