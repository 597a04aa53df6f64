// Locking a project file so that commands changing it one after the other each keep their change.
#pragma once

#include <chrono>
#include <string>

namespace hostsim {

enum class LockMode { Shared, Exclusive };

// How long a command waits for another command's lock: 10 s, or SPANLET_LOCK_WAIT seconds
// (a decimal number, 0 for no wait).
std::chrono::milliseconds lockWait();

// An advisory lock (flock) on the project file itself, links followed, so every name of the file
// shares it. Exclusive for a command that changes the project, taken before it loads and held
// until its save has renamed the new file into place; shared for one that only reads. A saver
// replaces the file, so a lock won on a file that is no longer at the path is given up and taken
// again on the one there now.
//
// Throws Error when the file cannot be opened ("cannot read project ..."), is a directory, is not a
// regular file and the lock is exclusive, or another command holds the lock for longer than the
// wait: the message names that command's pid and command line when the system shows them.
// Files that are not regular (a pipe given to show) take no shared lock.
class ProjectLock {
public:
    ProjectLock(const std::string& path, LockMode mode, std::chrono::milliseconds wait = lockWait());
    ~ProjectLock();
    ProjectLock(ProjectLock&& other) noexcept;
    ProjectLock& operator=(ProjectLock&& other) noexcept;
    ProjectLock(const ProjectLock&) = delete;
    ProjectLock& operator=(const ProjectLock&) = delete;

    // Unlocks early; the destructor does the same.
    void release();

private:
    int fd_ = -1;
};

}  // namespace hostsim
