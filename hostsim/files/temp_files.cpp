// Temporary files: unnamed where the file system allows, else named so the next command can tell
// whose they are and remove those whose owner is gone (kill -9 runs no clean-up of ours).
#include "files/temp_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <set>
#include <sstream>

#include "files/atomic_file.h"
#include "support/error.h"
#include "support/hex_text.h"

namespace hostsim {

namespace temp {

namespace {

// A temporary name is ".<start of the target's name>.spanlet-tmp-<system>-<pid>-<random>". The
// name's start only helps a person see what it was for; 40 bytes of it keep every temporary name
// well under the 255 bytes a name may have, whatever the target's length.
constexpr std::size_t kNameStart = 40;
constexpr const char* kMarker = ".spanlet-tmp-";
// A process that started more than this after a temporary file last changed cannot have written
// it: its pid was reused. Two seconds cover the boot time's whole-second precision.
constexpr long kStartSlack = 2;

std::atomic<bool> gUnnamed{true};

// Pids mean something only on one running system and in one pid namespace; temporary files of
// other machines (a shared folder) or containers carry another tag and are never swept.
const std::string& systemTag() {
    static const std::string tag = [] {
        std::string id;
        std::ifstream("/proc/sys/kernel/random/boot_id") >> id;
        struct stat ns {};
        stat("/proc/self/ns/pid", &ns);
        id += ':';
        id += std::to_string(ns.st_ino);
        std::uint32_t h = 2166136261u;  // FNV-1a
        for (unsigned char c : id) h = (h ^ c) * 16777619u;
        return hexDigits(h, 8);
    }();
    return tag;
}

std::string randomPart() {
    std::uint64_t r = 0;
    if (getrandom(&r, sizeof r, 0) != sizeof r) r = std::uint64_t(reinterpret_cast<std::uintptr_t>(&r)) ^ std::uint64_t(getpid());
    return hexDigits(r, 8);
}

std::string temporaryName(const std::string& base) {
    std::size_t cut = std::min(base.size(), kNameStart);
    while (cut > 0 && cut < base.size() && (static_cast<unsigned char>(base[cut]) & 0xC0) == 0x80) --cut;
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about its own inlined "." + text.
    std::string name = ".";
    name += base.substr(0, cut);
    name += kMarker;
    name += systemTag();
    name += "-";
    name += std::to_string(getpid());
    name += "-";
    name += randomPart();
    return name;
}

// The owner's pid when name is one of this system's temporary names, else 0.
pid_t ownerOf(const std::string& name) {
    const std::string tagged = kMarker + systemTag() + "-";
    std::size_t at = name.rfind(tagged);
    if (name.empty() || name[0] != '.' || at == std::string::npos) return 0;
    std::string rest = name.substr(at + tagged.size());
    std::size_t dash = rest.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 9 || rest.size() - dash - 1 != 8) return 0;
    pid_t pid = 0;
    for (std::size_t i = 0; i < dash; ++i) {
        if (rest[i] < '0' || rest[i] > '9') return 0;
        pid = pid * 10 + (rest[i] - '0');
    }
    return pid;
}

// When the process started, in seconds since the epoch; -1 when unknown. *ended: it has ended and
// waits to be reaped (a zombie, whose parent was killed with it and whose reaper is slow).
long startTime(pid_t pid, bool* ended) {
    std::ifstream statFile("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(statFile, line)) return -1;
    std::size_t close = line.rfind(')');  // the command name may hold spaces and parentheses
    if (close == std::string::npos) return -1;
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long ticks = 0;
    for (int i = 3; i <= 22 && fields >> field; ++i) {
        if (i == 3) *ended = field == "Z" || field == "X";
        if (i == 22) ticks = std::stoull(field);
    }
    static const long bootTime = [] {
        std::ifstream in("/proc/stat");
        std::string key;
        long value = -1;
        while (in >> key) {
            if (key == "btime") {
                in >> value;
                break;
            }
        }
        return value;
    }();
    long hz = sysconf(_SC_CLK_TCK);
    if (bootTime < 0 || hz <= 0 || ticks == 0) return -1;
    return bootTime + long(ticks / (unsigned long long)hz);
}

bool ownerGone(pid_t pid, time_t modified) {
    if (pid == getpid()) return false;  // this process's own writes are under way
    if (kill(pid, 0) != 0 && errno == ESRCH) return true;
    bool ended = false;
    long started = startTime(pid, &ended);
    return ended || (started >= 0 && started > modified + kStartSlack);
}

// Named temporary files of writes under way, for the signal handler. A slot is free (0), being
// filled (1) or holds a path (2); the handler reads only full ones.
struct PendingSlot {
    std::atomic<int> state{0};
    char path[PATH_MAX];
};
PendingSlot gPending[64];

int remember(const std::string& path) {
    if (path.size() >= PATH_MAX) return -1;
    for (int i = 0; i < 64; ++i) {
        int expected = 0;
        if (gPending[i].state.compare_exchange_strong(expected, 1)) {
            std::memcpy(gPending[i].path, path.c_str(), path.size() + 1);
            gPending[i].state.store(2);
            return i;
        }
    }
    return -1;  // more writes at once than slots: the sweep removes what a signal leaves
}

void forget(int slot) {
    if (slot >= 0) gPending[slot].state.store(0);
}

[[noreturn]] void cannotCreate(const std::string& target, const std::string& dir, int error) {
    throw Error("cannot write '" + target + "': cannot create a file in folder '" + dir + "': " + std::strerror(error));
}

}  // namespace

std::string folderOf(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string lastPart(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

Temporary::Temporary(const std::string& dir, const std::string& base, const std::string& target, unsigned mode)
    : dir_(dir), base_(base), target_(target) {
    // An unnamed file is named again through /proc; without /proc it could never be committed.
    static const bool haveProc = access("/proc/self/fd", X_OK) == 0;
    if (gUnnamed.load() && haveProc) {
        fd_ = open(dir.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, mode);
        // Without O_TMPFILE in the kernel or the file system the call fails with one of these;
        // anything else (no such folder, not writable) is the answer for a named file too.
        if (fd_ < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) cannotCreate(target, dir, errno);
        if (fd_ >= 0) return;
    }
    claimName([&](const std::string& path) {
        fd_ = open(path.c_str(), O_CREAT | O_EXCL | O_RDWR | O_CLOEXEC, mode);
        return fd_ >= 0;
    });
}

// Makes a fresh temporary name exist with make (false and errno on failure), registered for the
// signal handler before it exists; a name another process took meanwhile is tried again.
void Temporary::claimName(const std::function<bool(const std::string&)>& make) {
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string name = temporaryName(base_);
        int slot = remember(dir_ + "/" + name);
        if (make(dir_ + "/" + name)) {
            name_ = name;
            slot_ = slot;
            return;
        }
        int error = errno;
        forget(slot);
        if (error != EEXIST) cannotCreate(target_, dir_, error);
    }
    cannotCreate(target_, dir_, EEXIST);
}

Temporary::~Temporary() {
    if (fd_ >= 0) close(fd_);
    if (!name_.empty()) unlink((dir_ + "/" + name_).c_str());
    forget(slot_);
}

void Temporary::forgetName() {
    name_.clear();
    forget(slot_);
    slot_ = -1;
}

// Renaming needs a name: an unnamed file gets one for the moment between linkat and rename.
void Temporary::giveName() {
    if (!name_.empty()) return;
    const std::string self = "/proc/self/fd/" + std::to_string(fd_);
    claimName([&](const std::string& path) {
        return linkat(AT_FDCWD, self.c_str(), AT_FDCWD, path.c_str(), AT_SYMLINK_FOLLOW) == 0;
    });
}

void Temporary::renameOver(const std::string& path) {
    giveName();
    if (rename((dir_ + "/" + name_).c_str(), path.c_str()) != 0) {
        throw Error("cannot write '" + target_ + "': " + std::strerror(errno));
    }
    forgetName();
}

bool Temporary::linkNew(const std::string& path) {
    int result = name_.empty() ? linkat(AT_FDCWD, ("/proc/self/fd/" + std::to_string(fd_)).c_str(), AT_FDCWD,
                                        path.c_str(), AT_SYMLINK_FOLLOW)
                               : link((dir_ + "/" + name_).c_str(), path.c_str());
    if (result == 0) return true;
    if (errno == EEXIST) return false;
    throw Error("cannot write '" + target_ + "': " + std::strerror(errno));
}

void sweepFolder(const std::string& dir) {
    static std::mutex mutex;
    static std::set<std::string> swept;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!swept.insert(dir).second) return;
    }
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* entry = readdir(d)) {
        const std::string name = entry->d_name;
        pid_t owner = ownerOf(name);
        struct stat st {};
        if (owner <= 0 || fstatat(dirfd(d), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (ownerGone(owner, st.st_mtime)) unlinkat(dirfd(d), name.c_str(), 0);
    }
    closedir(d);
}

void setUnnamed(bool use) { gUnnamed.store(use); }

}  // namespace temp

void removePendingTemporaries() noexcept {
    for (temp::PendingSlot& slot : temp::gPending) {
        if (slot.state.load() == 2) unlink(slot.path);
    }
}

void useUnnamedTemporaries(bool use) { temp::setUnnamed(use); }

}  // namespace hostsim
