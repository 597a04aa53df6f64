// How many CPUs this process may use: what a default number of workers should be.
#pragma once

#include <optional>
#include <string>

namespace hostsim {

// The CPUs of this process's affinity mask (taskset, a container's cpuset), lowered to a cgroup
// CPU quota where one is set (of this process's cgroup or any above it, rounded up); at least 1.
int usableCpus();

// The quota in whole CPUs (rounded up) of the tightest limit on the way from each cgroup that
// cgroupFile names (as /proc/self/cgroup does) up to its hierarchy's root under root: cgroup v2's
// cpu.max, v1's cpu.cfs_quota_us over cpu.cfs_period_us. None when no level sets one or the files
// cannot be read.
std::optional<int> cgroupCpuLimit(const std::string& root, const std::string& cgroupFile);

}  // namespace hostsim
