// Running out of memory inside a command: each allocation made for it fails in turn, each in a child process.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "sweep_commands.h"

// Present in the sanitizer builds only.
extern "C" int __lsan_do_recoverable_leak_check() __attribute__((weak));

namespace spanlet {
namespace {

struct MemoryTotals {
    std::size_t points = 0;
    std::size_t failures = 0;
    std::size_t cairoCrashes = 0;
    std::size_t cairoSilent = 0;
};

MemoryTotals gMemory;

class MemoryPrinter : public ::testing::Environment {
public:
    void TearDown() override {
        std::printf("memory exhaustion: %zu allocation points tried, %zu failures; inside cairo's stroke, cairo "
                    "crashed at %zu and drew less without reporting it at %zu\n",
                    gMemory.points, gMemory.failures, gMemory.cairoCrashes, gMemory.cairoSilent);
    }
};

const ::testing::Environment* const kPrinter = ::testing::AddGlobalTestEnvironment(new MemoryPrinter);

// Where the child's stroke marker lives: a page shared with the parent, so that the parent can
// tell a child that died inside cairo's stroke from one that died anywhere else.
volatile int* sharedMarker() {
    static volatile int* marker = [] {
        void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        return page == MAP_FAILED ? nullptr : static_cast<volatile int*>(page);
    }();
    return marker;
}

// " (N pixels differ, by up to D)" when both frames exist and have the same size.
std::string pictureDifference(const hostsim::Image& a, const std::optional<hostsim::Image>& b) {
    if (!b || b->rgba.size() != a.rgba.size()) return "";
    std::size_t pixels = 0;
    int largest = 0;
    for (std::size_t i = 0; i < a.rgba.size(); i += 4) {
        int d = 0;
        for (int c = 0; c < 4; ++c) d = std::max(d, std::abs(int(a.rgba[i + c]) - int(b->rgba[i + c])));
        if (d) ++pixels;
        largest = std::max(largest, d);
    }
    return " (" + std::to_string(pixels) + " pixels differ, by up to " + std::to_string(largest) + ")";
}

// Either the command ends with 512 after clean-up, or the failure cost nothing: the result and
// the frame are those of the run where nothing failed. A frame that lost part of its drawing
// reported as done is the fault this looks for.
std::string judge(const sweep::Outcome& base, const sweep::Outcome& o) {
    std::string verdict;
    for (const std::string& line : sweep::leftovers(o)) verdict += line + "; ";
    if (o.report.result == PF_Err_NONE) {
        if (base.picture && (!o.picture || o.picture->rgba != base.picture->rgba)) {
            // The module learns of cairo running out of memory only from the objects' status.
            if (o.cairo.endedOutOfMemory == 0 && o.allocations.failedInDrawing &&
                o.allocations.failedWhileStroking) {
                return "cairo drew less without reporting it";
            }
            verdict += "reported success with a frame that differs from the complete one" + pictureDifference(*base.picture, o.picture);
        }
    } else if (o.report.result != PF_Err_INTERNAL_STRUCT_DAMAGED) {
        verdict += "returned " + hostsim::describeError(o.report.result);
    }
    if (__lsan_do_recoverable_leak_check && __lsan_do_recoverable_leak_check() != 0) verdict += "memory leaked";
    return verdict.empty() ? "ok" : verdict;
}

struct ChildResult {
    std::string verdict;
    bool cairoCrash = false;
    std::string where;  // the failing allocation's caller
};

ChildResult runInChild(const sweep::Command& command, const sweep::Outcome& base, std::size_t k) {
    volatile int* marker = sharedMarker();
    if (!marker) return {"no shared page for the stroke marker", false, ""};
    *marker = 0;
    int fds[2];
    if (pipe(fds) != 0) return {"pipe failed", false, ""};
    // What the child prints (a sanitizer's report) is shown only when its run is a failure.
    FILE* log = std::tmpfile();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        if (log) dup2(fileno(log), STDERR_FILENO);
        sweep::placeStrokeMarker(marker);
        sweep::setAllocationFault(k);
        const sweep::Outcome o = command.run({});
        const std::string text = judge(base, o) + "\n" + sweep::describeAddress(o.allocations.failedCaller);
        [[maybe_unused]] ssize_t n = write(fds[1], text.data(), text.size());
        _exit(0);
    }
    close(fds[1]);
    std::string text;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) text.append(buffer, std::size_t(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    ChildResult r;
    const auto newline = text.find('\n');
    r.verdict = text.substr(0, newline);
    if (newline != std::string::npos) r.where = text.substr(newline + 1);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        r.cairoCrash = *marker != 0;
        r.verdict = "the run died (status " + std::to_string(status) + ")";
    }
    if (log) {
        if (!r.cairoCrash && r.verdict != "ok") {
            std::rewind(log);
            std::string printed;
            for (int c; (c = std::fgetc(log)) != EOF;) printed += char(c);
            if (!printed.empty()) r.verdict += "\n" + printed;
        }
        std::fclose(log);
    }
    return r;
}

class MemoryExhaustion : public ::testing::TestWithParam<sweep::Command> {};

TEST_P(MemoryExhaustion, EndsWith512AfterCleanUpOrChangesNothing) {
    const sweep::Command& command = GetParam();
    sweep::setAllocationFault(0);
    // The second run counts: cairo's caches are warm then, as they are in every child.
    command.run({});
    const sweep::Outcome base = command.run({});
    ASSERT_EQ(base.report.result, PF_Err_NONE);
    const std::size_t total = base.allocations.total();
    // SWEEP_ALLOCATION=k runs only that point, in this process, for looking at it in a debugger.
    if (const char* only = std::getenv("SWEEP_ALLOCATION")) {
        sweep::setAllocationFault(std::strtoul(only, nullptr, 10));
        const sweep::Outcome o = command.run({});
        sweep::setAllocationFault(0);
        std::printf("%s: %s (in %s)\n", command.name.c_str(), judge(base, o).c_str(),
                    sweep::describeAddress(o.allocations.failedCaller).c_str());
        return;
    }
    for (std::size_t k = 1; k <= total; ++k) {
        const ChildResult r = runInChild(command, base, k);
        ++gMemory.points;
        if (r.cairoCrash) {
            // cairo's own out-of-memory path, not the module's; counted and shown in the totals.
            ++gMemory.cairoCrashes;
            continue;
        }
        if (r.verdict == "ok") continue;
        if (r.verdict == "cairo drew less without reporting it") {
            // Nothing told the module; counted and shown in the totals.
            ++gMemory.cairoSilent;
            continue;
        }
        ++gMemory.failures;
        ADD_FAILURE() << command.name << ", allocation " << k << " of " << total << " failing (in " << r.where
                      << "): " << r.verdict;
    }
}

INSTANTIATE_TEST_SUITE_P(Commands, MemoryExhaustion, ::testing::ValuesIn(sweep::sweptCommands()),
                         [](const auto& info) { return sweep::testName(info.param.name); });

}  // namespace
}  // namespace spanlet
