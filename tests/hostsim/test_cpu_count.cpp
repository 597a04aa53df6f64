// CPU quotas as cgroup files state them: v2's cpu.max and v1's cfs quota, on the way up the tree.
#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"
#include "support/cpu_count.h"

namespace hostsim {
namespace {

namespace fs = std::filesystem;

// A cgroup tree of our own: each case's files, then the cgroup this process would be in.
TEST(CpuCount, QuotasAreTheTightestOnTheWayUpRoundedUp) {
    const struct Case {
        const char* name;
        std::vector<std::pair<const char*, const char*>> files;  // under the root
        const char* self;                                         // /proc/self/cgroup
        std::optional<int> expected;
    } cases[] = {
        {"no limit anywhere", {{"a/cpu.max", "max 100000"}}, "0::/a\n", std::nullopt},
        {"v2, a CPU and a half is two", {{"a/cpu.max", "150000 100000"}}, "0::/a\n", 2},
        {"v2, the parent's is tighter", {{"a/cpu.max", "100000 100000"}, {"a/b/cpu.max", "400000 100000"}}, "0::/a/b\n", 1},
        {"v2, at the root", {{"cpu.max", "300000 100000"}}, "0::/\n", 3},
        {"v1, cpu with cpuacct",
         {{"cpu,cpuacct/job/cpu.cfs_quota_us", "250000"}, {"cpu,cpuacct/job/cpu.cfs_period_us", "100000"}},
         "4:memory:/job\n3:cpu,cpuacct:/job\n0::/\n", 3},
        {"v1, no quota is -1",
         {{"cpu/cpu.cfs_quota_us", "-1"}, {"cpu/cpu.cfs_period_us", "100000"}}, "2:cpu:/\n", std::nullopt},
        {"unreadable or odd", {{"a/cpu.max", "lots 100000"}}, "0::/a\n", std::nullopt},
        {"a path that climbs out", {{"cpu.max", "100000 100000"}}, "0::/../x\n", std::nullopt},
    };
    for (const Case& c : cases) {
        test::ScratchDir root;
        for (const auto& [file, text] : c.files) {
            fs::create_directories(fs::path(root.file(file)).parent_path());
            test::writeFile(root.file(file), text);
        }
        test::writeFile(root.file("self"), c.self);
        EXPECT_EQ(cgroupCpuLimit(root.path, root.file("self")), c.expected) << c.name;
    }
    EXPECT_GE(usableCpus(), 1);
}

}  // namespace
}  // namespace hostsim
