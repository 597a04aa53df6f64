// Checking a farm job's frames: each file against the hashes its reports recorded, and a sample
// against a render made here.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "farm/status.h"
#include "files/png_io.h"

namespace hostsim {

struct FrameCheck {
    int frame = 0;
    std::string file;
    std::string hash;      // XXH3-64 of the frame's straight RGBA bytes; empty when unreadable
    bool reported = false; // some report gave a hash for it
    std::string problem;   // missing, unreadable, or a report's hash that differs; empty when fine
};

// Every frame of the folder read and hashed, each against every hash the reports gave it.
std::vector<FrameCheck> checkFrames(const FarmStatus& status);

// n frames spread evenly over frames, the first and last included (all of them when n >= size).
std::vector<int> sampleFrames(const std::vector<int>& frames, int n);

// "" when a and b are the same size and the same bytes; else what differs, in words.
std::string compareImages(const Image& farm, const Image& local);

// The job's copy of its project against the hash the job recorded, and the project the user
// submitted against it. A copy that changed is a problem: no frame can be checked against it.
// A project changed (or gone) since the submission is a note: the frames are of the copy.
struct ProjectCheck {
    std::string problem;
    std::string note;
};
ProjectCheck checkProject(const FarmManifest& m);

// Frames of the job's copy rendered with this build (spanlet-host at self, loading modulePath),
// in a temporary folder that goes afterwards, and read back. Throws Error when the render fails.
std::map<int, Image> renderHere(const std::string& self, const std::string& modulePath, const FarmManifest& m,
                                const std::vector<int>& frames);

}  // namespace hostsim
