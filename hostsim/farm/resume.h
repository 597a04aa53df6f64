// What farm resume does to a folder: which chunks run again, which abandoned claims it takes over.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "farm/status.h"

namespace hostsim {

struct ResumePlan {
    std::map<int, std::vector<int>> chunks;  // manifest number -> chunks to submit again
    std::vector<int> takeOver;               // frames whose stale claims are removed first (--force-claims)
    std::vector<int> waiting;                // frames left to the claim timeout (stale, not forced)
    std::vector<int> encodes;                // manifest numbers whose video needs an encode job
};

// Chunks with frames missing that no live task renders (each missing frame in one chunk only);
// with forceClaims the claims Slurm's view shows abandoned are taken over, without it claims are
// left to render's own timeout. Throws Error when Slurm could not be asked: then nothing is
// known of what still runs.
ResumePlan planResume(const FarmStatus& status, bool forceClaims);

// Removes the claim at path when it still holds expected (a claim made meanwhile by another task
// is put back). Returns whether it was taken over.
bool takeOverClaim(const std::string& path, const std::string& expected);

}  // namespace hostsim
