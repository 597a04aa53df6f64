// CPU counts from sched_getaffinity and cgroup v2's cpu.max.
#include "support/cpu_count.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>

namespace hostsim {

namespace {

long long numberIn(std::ifstream& in) {
    long long v = -1;
    return in >> v ? v : -1;
}

// CPUs = quota / period, rounded up so that 1.5 CPUs of quota still get two workers sharing it.
std::optional<int> quotaCpus(long long quota, long long period) {
    if (quota <= 0 || period <= 0) return std::nullopt;
    return int(std::max<long long>(1, (quota + period - 1) / period));
}

// cgroup v2: cpu.max holds "max PERIOD" (no limit) or "QUOTA PERIOD" in microseconds.
std::optional<int> quotaV2(const std::string& dir) {
    std::ifstream in(dir + "/cpu.max");
    std::string quota;
    long long period = 0;
    if (!(in >> quota >> period) || quota == "max") return std::nullopt;
    char* end = nullptr;
    const long long q = std::strtoll(quota.c_str(), &end, 10);
    return *end == '\0' ? quotaCpus(q, period) : std::nullopt;
}

// cgroup v1's cpu controller: cpu.cfs_quota_us (-1 for none) over cpu.cfs_period_us.
std::optional<int> quotaV1(const std::string& dir) {
    std::ifstream quota(dir + "/cpu.cfs_quota_us"), period(dir + "/cpu.cfs_period_us");
    return quotaCpus(numberIn(quota), numberIn(period));
}

// The tightest quota from the cgroup at path up to the root of its hierarchy at mount.
std::optional<int> tightestOnTheWayUp(const std::string& mount, std::string path, bool v2) {
    std::optional<int> tightest;
    while (true) {
        const std::string dir = mount + (path == "/" ? "" : path);
        const std::optional<int> here = v2 ? quotaV2(dir) : quotaV1(dir);
        if (here && (!tightest || *here < *tightest)) tightest = here;
        if (path.empty() || path == "/") return tightest;
        path = path.substr(0, path.rfind('/'));
    }
}

int affinityCpus() {
    // Masks for more CPUs than cpu_set_t holds are asked for with a larger set.
    for (int cpus = CPU_SETSIZE; cpus <= 1 << 16; cpus *= 4) {
        cpu_set_t* set = CPU_ALLOC(cpus);
        if (!set) break;
        const std::size_t size = CPU_ALLOC_SIZE(cpus);
        CPU_ZERO_S(size, set);
        const bool got = sched_getaffinity(0, size, set) == 0;
        const int count = got ? CPU_COUNT_S(size, set) : 0;
        CPU_FREE(set);
        if (got) return std::max(1, count);
        if (errno != EINVAL) break;
    }
    return int(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}

}  // namespace

std::optional<int> cgroupCpuLimit(const std::string& root, const std::string& cgroupFile) {
    std::ifstream in(cgroupFile);
    std::string line;
    std::optional<int> tightest;
    // "0::/path" is cgroup v2; "N:cpu,cpuacct:/path" a v1 hierarchy holding the cpu controller,
    // mounted under root by its controllers' names.
    while (std::getline(in, line)) {
        const std::size_t first = line.find(':'), second = line.find(':', first + 1);
        if (first == std::string::npos || second == std::string::npos) continue;
        const std::string controllers = line.substr(first + 1, second - first - 1), path = line.substr(second + 1);
        if (path.empty() || path[0] != '/' || path.find("/..") != std::string::npos) continue;
        std::optional<int> here;
        if (line.compare(0, first, "0") == 0 && controllers.empty()) {
            here = tightestOnTheWayUp(root, path, true);
        } else if (("," + controllers + ",").find(",cpu,") != std::string::npos) {
            here = tightestOnTheWayUp(root + "/" + controllers, path, false);
        }
        if (here && (!tightest || *here < *tightest)) tightest = here;
    }
    return tightest;
}

int usableCpus() {
    const int cpus = affinityCpus();
    const std::optional<int> quota = cgroupCpuLimit("/sys/fs/cgroup", "/proc/self/cgroup");
    return quota ? std::min(cpus, *quota) : cpus;
}

}  // namespace hostsim
