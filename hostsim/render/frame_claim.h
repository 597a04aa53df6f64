// Claiming a frame of a shared sequence so that processes on several machines never render it
// twice: a claim file beside the frame, made with O_EXCL, removed once the frame is in place.
#pragma once

#include <string>

namespace hostsim {

// "<frame file>.claim".
std::string claimPath(const std::string& framePath);

enum class ClaimResult { Claimed, Exists, ClaimedElsewhere };

// Owns a claim while it lives; the destructor removes it (also on an exception or a stop).
class FrameClaim {
public:
    FrameClaim() = default;
    ~FrameClaim();
    FrameClaim(const FrameClaim&) = delete;
    FrameClaim& operator=(const FrameClaim&) = delete;

    // Exists when the frame file is there already; ClaimedElsewhere when a claim younger than
    // timeoutSeconds is. An older claim is abandoned (its machine died): it is taken over so
    // that of several takers exactly one wins. Throws Error naming the folder on any other
    // failure (unwritable, missing).
    ClaimResult claim(const std::string& framePath, double timeoutSeconds);
    // Removes the claim now; call after the frame is renamed into place.
    void release();

private:
    std::string path_;
};

}  // namespace hostsim
