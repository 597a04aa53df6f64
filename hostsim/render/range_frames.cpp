// One process's frames of a range: the claim, the render, the PNG with its hash, the wait for
// frames that other processes claimed.
#include "render/range_frames.h"

#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "files/image_hash.h"
#include "render/frame_claim.h"
#include "support/fresh_pages.h"
#include "support/signals.h"

namespace hostsim::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How often frames claimed by other processes of this machine are looked at again: a claim file
// is a few system calls, and a frame takes tens of milliseconds.
constexpr std::chrono::milliseconds kClaimLook{200};
// Worlds kept for the next frame instead of fresh pages from the system: the input's and the
// output's. Clearing a kept one costs less than faulting fresh pages in (README, Performance).
constexpr std::size_t kKeptWorlds = 2;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }

// A sequence frame: claimed, rendered, checked and written; none when another process holds its
// claim. claimedBefore: it was held elsewhere before, so a file found now is that process's.
std::optional<Outcome> sequenceFrame(const RangeJob& job, const FrameRenderer& render, int frame, bool claimedBefore) {
    const auto begin = Clock::now();
    const std::string path = job.pathOf(frame);
    FrameClaim claim;
    if (job.skipExisting) {
        const ClaimResult got = claim.claim(path, job.claimTimeoutSeconds);
        if (got == ClaimResult::ClaimedElsewhere) return std::nullopt;
        if (got == ClaimResult::Exists) return Outcome{claimedBefore ? Kind::Claimed : Kind::Exists, frame, 0, path, "", 0, 0};
    }
    if (job.checkPath) job.checkPath(frame, path);
    const auto rendering = Clock::now();
    const World world = render(frame);
    const double renderMs = msSince(rendering);
    checkStop();  // the claim goes with the stack; nothing of this frame was written
    const auto writing = Clock::now();
    std::optional<FrameHasher> hasher;
    if (hashesShown(job)) hasher.emplace();
    writePng(path, rowsOf(world), job.compression, hasher ? &*hasher : nullptr);
    const double writeMs = msSince(writing);
    claim.release();
    return Outcome{Kind::Written, frame, msSince(begin), path, hasher ? hasher->text() : "", renderMs, writeMs};
}

// Frames other processes claimed: looked at again until each is in place or rendered here (its
// claim released or abandoned), for as long as a live process of this machine holds one of them;
// what other machines still hold then is unfinished.
void finishClaimed(const RangeJob& job, const FrameRenderer& render, std::vector<int> waiting, const Emit& emit) {
    while (!waiting.empty()) {
        std::vector<int> still;
        bool watched = false;
        for (int frame : waiting) {
            checkStop();
            if (std::optional<Outcome> o = sequenceFrame(job, render, frame, true)) {
                emit(*o, nullptr);
            } else {
                still.push_back(frame);
                watched = watched || claimWorthWaitingFor(job.pathOf(frame));
            }
        }
        waiting.swap(still);
        if (!watched) break;
        for (auto until = Clock::now() + kClaimLook; Clock::now() < until;) {
            checkStop();
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    for (int frame : waiting) emit(Outcome{Kind::Unfinished, frame, 0, job.pathOf(frame), "", 0, 0}, nullptr);
}

}  // namespace

void renderShare(const RangeJob& job, const FrameRenderer& render, const Share& share, const Emit& emit) {
    keepReleasedBlocks(kKeptWorlds);
    std::vector<int> waiting;
    for (std::size_t i = share.first; i < share.end; i += share.step) {
        checkStop();
        const int frame = job.frames[i];
        if (job.output == RangeOutput::Sequence) {
            if (std::optional<Outcome> o = sequenceFrame(job, render, frame, false)) {
                emit(*o, nullptr);
            } else {
                waiting.push_back(frame);
            }
            continue;
        }
        const auto begin = Clock::now();
        World world = render(frame);
        const double renderMs = msSince(begin);
        emit(Outcome{Kind::Written, frame, renderMs, "", "", renderMs, 0}, &world);
    }
    finishClaimed(job, render, std::move(waiting), emit);
}

}  // namespace hostsim::cli
