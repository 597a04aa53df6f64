// Claim files: exclusive creation, abandoned claims taken over, removal on every path.
#include "render/frame_claim.h"

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <sstream>
#include <vector>

#include "files/atomic_file.h"
#include "support/error.h"
#include "support/key_values.h"

namespace hostsim {

namespace {

std::string hostName() {
    char name[256] = {};
    if (gethostname(name, sizeof name - 1) != 0) return "unknown";
    return name;
}

std::string firstLineOf(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// This boot of the machine: the same text until it restarts.
std::string bootId() {
    const std::string id = firstLineOf("/proc/sys/kernel/random/boot_id");
    return id.empty() ? "unknown" : id;
}

// Fields of /proc/PID/stat from the third (the state) on, counted after the name, which may itself
// hold spaces and parentheses; empty when the process is not there.
std::vector<std::string> statFields(long pid) {
    const std::string stat = firstLineOf("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t close = stat.rfind(')');
    std::vector<std::string> fields;
    if (close == std::string::npos) return fields;
    std::istringstream words(stat.substr(close + 1));
    for (std::string word; words >> word;) fields.push_back(word);
    return fields;
}

// When the process started, in clock ticks after boot (field 22); empty when it is not there.
std::string startTicks(long pid) {
    const std::vector<std::string> fields = statFields(pid);
    return fields.size() > 19 ? fields[19] : "";
}

// Creates path exclusively with who made it and when; false when it exists. The file layer makes
// it appear whole or not at all, so a reader never sees a claim without its owner.
bool createClaim(const std::string& path) {
    const std::string line = claimText() + "\n";
    return createFileExclusively(path, [&](std::FILE* f) {
        if (std::fputs(line.c_str(), f) < 0) throw Error("cannot claim '" + path + "': " + std::strerror(errno));
    });
}

std::string readClaim(const std::string& path) { return firstLineOf(path); }

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

}  // namespace

std::string claimPath(const std::string& framePath) { return framePath + ".claim"; }

std::string claimText() {
    return "host=" + hostName() + " pid=" + std::to_string(getpid()) + " time=" + std::to_string(std::time(nullptr)) +
           " boot=" + bootId() + " start=" + startTicks(getpid());
}

bool claimOwnerGone(const std::string& claim) {
    std::map<std::string, std::string> owner = parseKeyValues(claim);
    const std::string& pid = owner["pid"];
    if (pid.empty() || pid.size() > 9 || pid.find_first_not_of("0123456789") != std::string::npos) return false;
    if (owner["host"] != hostName()) return false;
    if (!owner["boot"].empty() && owner["boot"] != bootId()) return true;
    const long id = std::stol(pid);
    if (kill(pid_t(id), 0) != 0 && errno == ESRCH) return true;
    // Ended but not yet reaped (a zombie, whose parent was killed with it), or a process that
    // took the id over since: the state and the start time tell them from the owner.
    const std::vector<std::string> fields = statFields(id);
    if (!fields.empty() && (fields[0] == "Z" || fields[0] == "X")) return true;
    const std::string start = fields.size() > 19 ? fields[19] : "";
    return !owner["start"].empty() && !start.empty() && start != owner["start"];
}

bool claimWorthWaitingFor(const std::string& framePath) {
    const std::string path = claimPath(framePath);
    const std::string claim = readClaim(path);
    if (claim.empty()) return access(path.c_str(), F_OK) != 0;  // an empty claim names no one to wait for
    return parseKeyValues(claim)["host"] == hostName() && !claimOwnerGone(claim);
}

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
        if (std::difftime(std::time(nullptr), seen.st_mtime) < timeoutSeconds && !claimOwnerGone(readClaim(path))) {
            return ClaimResult::ClaimedElsewhere;
        }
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
