// Claiming a frame of a shared sequence so that processes on several machines never render it
// twice: a claim file beside the frame, made with O_EXCL, removed once the frame is in place.
#pragma once

#include <string>

namespace hostsim {

// "<frame file>.claim".
std::string claimPath(const std::string& framePath);

// What a claim file holds: "host=NAME pid=N time=SECONDS boot=ID start=TICKS", the owner's host
// name, process id, the time of the claim, this machine's boot and the owner's start (so that a
// process id used again by another process is not taken for the owner).
std::string claimText();
// Whether a claim's owner is known to have ended: a process of this machine that no longer runs
// (or another one has its id now), or any process of an earlier boot of it. A claim of another
// machine, or one that names no process, is not known to have ended.
bool claimOwnerGone(const std::string& claim);
// Whether the frame is worth looking at again: its claim is held by a process of this machine
// that still runs (whose end will be seen as soon as it comes), or is gone already (released
// since it was refused: the frame is in place or free now).
bool claimWorthWaitingFor(const std::string& framePath);

enum class ClaimResult { Claimed, Exists, ClaimedElsewhere };

// Owns a claim while it lives; the destructor removes it (also on an exception or a stop).
class FrameClaim {
public:
    FrameClaim() = default;
    ~FrameClaim();
    FrameClaim(const FrameClaim&) = delete;
    FrameClaim& operator=(const FrameClaim&) = delete;

    // Exists when the frame file is there already; ClaimedElsewhere when a claim younger than
    // timeoutSeconds is and its owner may still be running. A claim older than that (its
    // machine died) or whose owner has ended on this machine (a render killed with its workers)
    // is abandoned: it is taken over so that of several takers exactly one wins. Throws Error
    // naming the folder on any other failure (unwritable, missing).
    ClaimResult claim(const std::string& framePath, double timeoutSeconds);
    // Removes the claim now; call after the frame is renamed into place.
    void release();

private:
    std::string path_;
};

}  // namespace hostsim
