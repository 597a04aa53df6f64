// flock on the project file, re-taken when a save replaced the file while this one waited.
#include "files/project_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "support/error.h"

namespace hostsim {

namespace {

// Long enough for a queue of commands on one project (each holds the lock for the fraction of a
// second its change takes), short enough that a command stuck behind a hung one says so.
constexpr std::chrono::milliseconds kDefaultWait{10000};
// Polling, not a blocking flock, keeps the wait bounded without signals; the step grows so a long
// wait costs little.
constexpr std::chrono::milliseconds kFirstStep{2}, kLongestStep{50};
// A command line in a message is cut here.
constexpr std::size_t kCommandShown = 120;

std::string commandLine(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/cmdline", std::ios::binary);
    std::string raw((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    while (!raw.empty() && raw.back() == '\0') raw.pop_back();
    std::string shown;
    for (char c : raw) {
        unsigned char u = static_cast<unsigned char>(c);
        shown += c == '\0' ? std::string(" ") : u < 0x20 || u == 0x7F ? std::string("?") : std::string(1, c);
    }
    if (shown.size() > kCommandShown) shown = shown.substr(0, kCommandShown) + "...";
    return shown;
}

// Who holds a lock on the file, from /proc/locks ("1: FLOCK ADVISORY WRITE 1234 fe:00:567 0 EOF").
std::string holderOf(const struct stat& st) {
    char key[64];
    std::snprintf(key, sizeof key, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev), (unsigned long)st.st_ino);
    std::ifstream in("/proc/locks");
    std::string line, holders;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string number, type, advisory, access, pid, id;
        if (line.find("->") != std::string::npos) continue;  // a waiter, not a holder
        fields >> number >> type >> advisory >> access >> pid >> id;
        if (id != key || pid == std::to_string(getpid()) || pid == "-1") continue;
        std::string command = commandLine(pid);
        holders += std::string(holders.empty() ? "" : ", ") + "pid " + pid + (command.empty() ? "" : ": " + command);
    }
    return holders.empty() ? "another process" : "another command (" + holders + ")";
}

std::string seconds(std::chrono::milliseconds wait) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", double(wait.count()) / 1000.0);
    return text;
}

}  // namespace

std::chrono::milliseconds lockWait() {
    const char* text = std::getenv("SPANLET_LOCK_WAIT");
    if (!text || !*text) return kDefaultWait;
    char* end = nullptr;
    double s = std::strtod(text, &end);
    if (*end != '\0' || !(s >= 0) || s > 86400) {
        throw Error(std::string("SPANLET_LOCK_WAIT \"") + text + "\" is not a number of seconds 0 to 86400");
    }
    return std::chrono::milliseconds(long(s * 1000));
}

ProjectLock::ProjectLock(const std::string& path, LockMode mode, std::chrono::milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    auto step = kFirstStep;
    for (;;) {
        // Looked at before it is opened: opening a pipe (show <(...)) would disturb its writer.
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) throw Error("cannot read project '" + path + "': " + std::strerror(errno));
        if (S_ISDIR(st.st_mode)) throw Error("project '" + path + "' is a directory, not a file");
        if (!S_ISREG(st.st_mode)) {
            if (mode == LockMode::Shared) return;
            throw Error("project '" + path + "' is not a regular file (a pipe or device); only a file can be changed");
        }
        fd_ = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (fd_ < 0) throw Error("cannot read project '" + path + "': " + std::strerror(errno));
        fstat(fd_, &st);
        if (flock(fd_, (mode == LockMode::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB) == 0) {
            struct stat now {};
            if (::stat(path.c_str(), &now) == 0 && now.st_dev == st.st_dev && now.st_ino == st.st_ino) return;
            release();  // replaced while we waited: lock the file that is there now
            continue;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            int error = errno;
            release();
            throw Error("cannot lock project '" + path + "': " + std::strerror(error));
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            std::string holder = holderOf(st);
            release();
            throw Error("project '" + path + "' is in use by " + holder + "; gave up after waiting " + seconds(wait) +
                        " s (SPANLET_LOCK_WAIT sets the wait in seconds)");
        }
        release();
        std::this_thread::sleep_for(std::min(step, std::chrono::duration_cast<std::chrono::milliseconds>(
                                                       deadline - std::chrono::steady_clock::now()) +
                                                       std::chrono::milliseconds(1)));
        step = std::min(step * 2, kLongestStep);
    }
}

ProjectLock::~ProjectLock() { release(); }

ProjectLock::ProjectLock(ProjectLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

ProjectLock& ProjectLock::operator=(ProjectLock&& other) noexcept {
    if (this != &other) {
        release();
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

void ProjectLock::release() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

}  // namespace hostsim
