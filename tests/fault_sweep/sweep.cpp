// The sweep loop and the table of what each failing call makes a command return.
#include "sweep.h"

#include <sstream>
#include <stdexcept>

namespace sweep {
namespace {

// Checks how a command behaves when its host calls fail, one at a time. sweepCommand first runs
// the command without faults to record its calls, then runs it again for each recorded call with
// that call failing, and holds every run against expectationFor, isCleanUp and leftovers. Broken
// promises are collected as lines of text, so one bad point does not stop the sweep. The
// allocation fault and drawing limit kept here are separate from that loop: they stay set until
// changed, and during reads them for each run.
std::string describe(const hostsim::CallRecord& call, std::size_t index) {
    std::string text = "call " + std::to_string(index) + " \"" + call.name + "\"";
    if (!call.detail.empty()) text += " (" + call.detail + ")";
    return text;
}

// The comparison is exact, with no tolerance. The sizes are compared too, because a 2 by 3 and a 3
// by 2 image can hold equal data.
bool samePixels(const hostsim::Image& a, const hostsim::Image& b) {
    return a.width == b.width && a.height == b.height && a.rgba == b.rgba;
}

std::size_t gAllocationFault = 0;
std::size_t gDrawingLimit = 0;

}  // namespace

void setAllocationFault(std::size_t failAt) { gAllocationFault = failAt; }
std::size_t allocationFault() { return gAllocationFault; }
void setDrawingLimit(std::size_t bytes) { gDrawingLimit = bytes; }
std::size_t drawingLimit() { return gDrawingLimit; }

void watchLoadedModule() {
    static bool watching = false;
    if (watching) return;
    const std::string path = SPANLET_MODULE_PATH;
    // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
    // as the file name.
    const std::string file = path.substr(path.find_last_of('/') + 1);
    // Counting nothing would prove nothing.
    if (!watchModule(file)) throw std::runtime_error("the module " + path + " is not loaded");
    // Set only after success, so a call that threw is tried again the next time.
    watching = true;
}

std::vector<std::string> leftovers(const Outcome& outcome) {
    std::vector<std::string> lines;
    if (!hostsim::isClean(outcome.report)) {
        std::istringstream in(hostsim::leftoverSummary(outcome.report));
        for (std::string line; std::getline(in, line);) {
            if (!line.empty()) lines.push_back(line);
        }
    }
    if (!cairoBalanced(outcome.cairo)) lines.push_back(describeCairo(outcome.cairo));
    for (const std::string& p : outcome.problems) lines.push_back(p);
    return lines;
}

SweepResult sweepCommand(const Command& command) {
    SweepResult result;
    auto fail = [&](const std::string& where, const std::string& what) {
        result.failures.push_back(command.name + ", " + where + ": " + what);
    };

    const Outcome base = command.run({});
    if (base.report.result != PF_Err_NONE) {
        fail("without faults", "returned " + hostsim::describeError(base.report.result));
    }
    for (const std::string& line : leftovers(base)) fail("without faults", line);

    const std::vector<hostsim::CallRecord>& calls = base.report.calls;
    // The fault-free run sets the number of points: 40 recorded calls mean 40 further runs, with i
    // from 0 to 39.
    for (std::size_t i = 0; i < calls.size(); ++i) {
        ++result.points;
        const std::string where = describe(calls[i], i) + " failing";
        const Outcome run = command.run({hostsim::failCallAt(i, kInjected)});
        const auto& seen = run.report.calls;
        // The runs are deterministic up to the failing call; anything else means the plan hit
        // another call than the one recorded.
        if (seen.size() <= i || seen[i].name != calls[i].name || seen[i].injected != kInjected) {
            // The remaining checks are skipped, as the expectation belongs to a call that was not
            // the one failed.
            fail(where, "the run did not reach that call the way the fault-free run did");
            continue;
        }
        const Expectation expected = expectationFor(calls[i].name, kInjected);
        if (run.report.result != expected.result) {
            fail(where, "returned " + hostsim::describeError(run.report.result) + ", expected " +
                            hostsim::describeError(expected.result) + " (" + expected.why + ")");
        }
        for (const std::string& line : leftovers(run)) fail(where, line);
        // Once a call has failed the command, only clean-up may follow: every other step needs
        // the success of the ones before it.
        if (expected.result != PF_Err_NONE && !isCleanUp(calls[i].name)) {
            // An ignored failure lets the command go on, and a failed clean-up call may have
            // ordinary calls after it, so neither gets here. Only the first stray call is reported
            // for each point.
            for (std::size_t k = i + 1; k < seen.size(); ++k) {
                if (!isCleanUp(seen[k].name)) {
                    fail(where, "then still called \"" + seen[k].name + "\"");
                    break;
                }
            }
        }
        // Without a fault-free picture there is nothing to compare; a picture missing only from
        // the faulted run counts as a difference.
        if (expected.samePicture && base.picture &&
            (!run.picture || !samePixels(*run.picture, *base.picture))) {
            fail(where, std::string("the frame differs from the fault-free one (") + expected.why + ")");
        }
    }
    return result;
}

}  // namespace sweep
