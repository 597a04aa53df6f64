// Claim files: exclusive creation, abandoned claims taken over, removal on every path.
#include "render/frame_claim.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include "files/atomic_file.h"
#include "support/error.h"

namespace hostsim {

namespace {

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

// Creates path exclusively with who made it and when; false when it exists. The file layer makes
// it appear whole or not at all, so a reader never sees a claim without its owner.
bool createClaim(const std::string& path) {
    const std::string line =
        "host=" + hostName() + " pid=" + std::to_string(getpid()) + " time=" + std::to_string(std::time(nullptr)) + "\n";
    return createFileExclusively(path, [&](std::FILE* f) {
        if (std::fputs(line.c_str(), f) < 0) throw Error("cannot claim '" + path + "': " + std::strerror(errno));
    });
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string claimPath(const std::string& framePath) { return framePath + ".claim"; }

FrameClaim::~FrameClaim() { release(); }

void FrameClaim::release() {
    if (path_.empty()) return;
    unlink(path_.c_str());
    path_.clear();
}

ClaimResult FrameClaim::claim(const std::string& framePath, double timeoutSeconds) {
    release();
    const std::string path = claimPath(framePath);
    // Twice at most: once as found, once after taking an abandoned claim over.
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (access(framePath.c_str(), F_OK) == 0) return ClaimResult::Exists;
        if (createClaim(path)) {
            // The frame may have been renamed into place between the look and the claim.
            if (access(framePath.c_str(), F_OK) == 0) {
                unlink(path.c_str());
                return ClaimResult::Exists;
            }
            path_ = path;
            return ClaimResult::Claimed;
        }
        struct stat seen;
        if (stat(path.c_str(), &seen) != 0) continue;  // released meanwhile: try again
        if (std::difftime(std::time(nullptr), seen.st_mtime) < timeoutSeconds) return ClaimResult::ClaimedElsewhere;
        // Abandoned. Renaming it to a name of our own is atomic, so one taker gets this very
        // file; a taker that got a newer claim instead (someone was faster) puts it back.
        const std::string mine = path + ".stale." + hostName() + "." + std::to_string(getpid());
        if (rename(path.c_str(), mine.c_str()) != 0) continue;
        struct stat got;
        const bool wasStale = stat(mine.c_str(), &got) == 0 && sameFile(got, seen);
        if (!wasStale) {
            if (link(mine.c_str(), path.c_str()) != 0) {
                // A newer claim is there already; the one we hold is obsolete either way.
            }
            unlink(mine.c_str());
            return ClaimResult::ClaimedElsewhere;
        }
        unlink(mine.c_str());
    }
    return ClaimResult::ClaimedElsewhere;
}

}  // namespace hostsim
