// A one-machine Slurm cluster for the farm tests, brought up by scripts/slurm-local.sh in a folder
// of its own and stopped by the PIDs that script recorded.
#pragma once

#include <string>
#include <vector>

namespace hostsim::test {

class SlurmCluster {
public:
    // Brings the cluster up in a fresh folder and points SLURM_CONF at it. When Slurm or munge is
    // missing, or the daemons do not come up, skipReason() says why and nothing is left running.
    SlurmCluster();
    // Stops every daemon and task; a watchdog started with the cluster does the same if this
    // process dies first.
    ~SlurmCluster();
    SlurmCluster(const SlurmCluster&) = delete;
    SlurmCluster& operator=(const SlurmCluster&) = delete;

    const std::string& skipReason() const { return skip_; }
    const std::string& dir() const { return dir_; }

    // Waits until none of these jobs is pending or running; false after timeoutSeconds.
    bool waitForJobs(const std::vector<long long>& jobs, double timeoutSeconds) const;

private:
    std::string dir_;
    std::string skip_;
    bool up_ = false;
};

}  // namespace hostsim::test
