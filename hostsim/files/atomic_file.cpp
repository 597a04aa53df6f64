// The file layer: what a path is decides how it is written (replaced, written in place, streamed).
#include "files/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <iostream>
#include <vector>

#include "support/error.h"
#include "support/signals.h"
#include "files/temp_files.h"

namespace hostsim {

namespace {

// Symlinks followed before giving up, as the kernel does.
constexpr int kMaxLinks = 40;
// The stdio buffer between a writer and the descriptor.
constexpr std::size_t kBufferBytes = 1 << 16;

[[noreturn]] void fail(const std::string& path, const std::string& why) {
    throw Error("cannot write '" + path + "': " + why);
}

// A stdio stream over a descriptor that keeps the first error the system gave, so the message is
// the system's ("No space left on device"), not the writer's guess.
struct Sink {
    int fd;
    int error = 0;
};

ssize_t sinkWrite(void* cookie, const char* buf, size_t size) {
    auto* sink = static_cast<Sink*>(cookie);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::write(sink->fd, buf + done, size - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            if (!sink->error) sink->error = n < 0 ? errno : EIO;
            break;
        }
        done += size_t(n);
    }
    return ssize_t(done);  // short: stdio marks the stream failed
}

void writeThrough(int fd, const std::string& path, const std::function<void(std::FILE*)>& write) {
    Sink sink{fd};
    std::FILE* f = fopencookie(&sink, "w", cookie_io_functions_t{nullptr, sinkWrite, nullptr, nullptr});
    if (!f) fail(path, std::strerror(errno));
    std::setvbuf(f, nullptr, _IOFBF, kBufferBytes);
    std::exception_ptr failure;
    try {
        write(f);
    } catch (...) {
        failure = std::current_exception();
    }
    const bool closed = std::fclose(f) == 0;
    if (sink.error) fail(path, std::strerror(sink.error));
    if (failure) std::rethrow_exception(failure);
    if (!closed) fail(path, "the data could not be written");
}

enum class Kind { Stream, Replace, InPlace, Create };

struct Target {
    Kind kind;
    std::string path;  // the real file for Replace, InPlace and Create
    int fd = -1;       // a stream already open: standard output or error
    struct stat st {};
};

bool sameInode(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

Target resolve(const std::string& path) {
    if (path == "-") return {Kind::Stream, path, STDOUT_FILENO};
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // The shell opened these already (/dev/stdout, or a name of the file they are): keep
        // writing where they point instead of replacing the file under them.
        for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
            struct stat open {};
            if (fstat(fd, &open) == 0 && sameInode(open, st)) return {Kind::Stream, path, fd};
        }
        if (S_ISDIR(st.st_mode)) fail(path, "it is a directory; give the name of a file");
        if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) return {Kind::Stream, path};
        if (!S_ISREG(st.st_mode)) {
            fail(path, std::string("it is a ") + (S_ISBLK(st.st_mode) ? "block device" : "socket") +
                           "; only files, FIFOs and character devices are written");
        }
        // Renaming over a file needs only the folder's permission; a file its owner made read-only
        // stays as it is, for root too. A read-only file system is reported below, with the folder.
        if ((access(path.c_str(), W_OK) != 0 && errno == EACCES) || (st.st_mode & 0222) == 0) {
            fail(path, std::string(std::strerror(EACCES)) + " (the file is read-only)");
        }
        char* real = realpath(path.c_str(), nullptr);
        std::string resolved = real ? real : "";
        std::free(real);
        struct stat rs {};
        // A name that does not lead back to the same file (one of /proc's) is written as it is.
        if (resolved.empty() || ::stat(resolved.c_str(), &rs) != 0 || !sameInode(rs, st))
            return {Kind::InPlace, path, -1, st};
        return {st.st_nlink > 1 ? Kind::InPlace : Kind::Replace, resolved, -1, st};
    }
    if (errno != ENOENT) fail(path, std::strerror(errno));
    // Nothing there, or symlinks ending at nothing: the file is made where the last one points.
    std::string at = path;
    for (int hops = 0;; ++hops) {
        if (lstat(at.c_str(), &st) != 0) {
            if (errno == ENOENT) break;
            fail(path, std::strerror(errno));
        }
        if (!S_ISLNK(st.st_mode) || hops == kMaxLinks) fail(path, std::strerror(S_ISLNK(st.st_mode) ? ELOOP : EEXIST));
        std::vector<char> link(PATH_MAX + 1);
        ssize_t n = readlink(at.c_str(), link.data(), PATH_MAX);
        if (n < 0) fail(path, std::strerror(errno));
        std::string next(link.data(), std::size_t(n));
        at = next[0] == '/' ? next : temp::folderOf(at) + "/" + next;
    }
    return {Kind::Create, at};
}

void writeStream(const Target& t, const std::function<void(std::FILE*)>& write) {
    if (t.fd == STDOUT_FILENO) {
        std::cout.flush();
        std::fflush(stdout);
    }
    int fd = t.fd >= 0 ? t.fd : open(t.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) fail(t.path, std::strerror(errno));
    QuietPipe quiet;
    try {
        writeThrough(fd, t.path, write);
    } catch (...) {
        if (fd != t.fd) close(fd);
        throw;
    }
    if (fd != t.fd && close(fd) != 0) fail(t.path, std::strerror(errno));
}

struct Descriptor {
    int fd;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
};

// For a file several names share, or whose owner a replacement could not keep: the content is
// made whole in the temporary folder first and its space reserved, so a failing writer or a full
// disk leaves the file as it was; only a kill or a crash while copying can leave it part-written.
void writeInPlace(const std::string& shown, const std::string& path, const std::function<void(std::FILE*)>& write) {
    std::error_code ec;
    std::string scratchDir = std::filesystem::temp_directory_path(ec).string();
    if (ec) scratchDir = "/tmp";
    temp::sweepFolder(scratchDir);
    temp::Temporary scratch(scratchDir, "in-place", shown, 0600);
    writeThrough(scratch.fd(), shown, write);
    off_t size = lseek(scratch.fd(), 0, SEEK_END);
    Descriptor target{open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY)};
    if (target.fd < 0 || size < 0) fail(shown, std::strerror(errno));
    int reserved = size > 0 ? posix_fallocate(target.fd, 0, size) : 0;
    if (reserved != 0 && reserved != EOPNOTSUPP && reserved != EINVAL) fail(shown, std::strerror(reserved));
    std::vector<char> buffer(kBufferBytes);
    for (off_t at = 0; at < size;) {
        ssize_t n = pread(scratch.fd(), buffer.data(), buffer.size(), at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) fail(shown, std::strerror(n < 0 ? errno : EIO));
        for (ssize_t put = 0; put < n;) {
            ssize_t w = pwrite(target.fd, buffer.data() + put, std::size_t(n - put), at + put);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) fail(shown, std::strerror(w < 0 ? errno : EIO));
            put += w;
        }
        at += n;
    }
    if (ftruncate(target.fd, size) != 0 || fsync(target.fd) != 0) fail(shown, std::strerror(errno));
}

// Returns false only for an exclusive create that found something at the path.
bool writeReplacing(const std::string& shown, const Target& t, const std::function<void(std::FILE*)>& write,
                    bool exclusive) {
    const std::string dir = temp::folderOf(t.path);
    temp::sweepFolder(dir);
    // A replacement starts private and gets the file's mode once it holds the file's owner; a new
    // file gets the mode the umask gives.
    temp::Temporary file(dir, temp::lastPart(t.path), shown, t.kind == Kind::Replace ? 0600 : 0666);
    if (t.kind == Kind::Replace) {
        struct stat now {};
        fstat(file.fd(), &now);
        if ((now.st_uid != t.st.st_uid || now.st_gid != t.st.st_gid) && fchown(file.fd(), t.st.st_uid, t.st.st_gid) != 0) {
            writeInPlace(shown, t.path, write);
            return true;
        }
        if (fchmod(file.fd(), t.st.st_mode & 07777) != 0) fail(shown, std::strerror(errno));
    }
    writeThrough(file.fd(), shown, write);
    if (fsync(file.fd()) != 0) fail(shown, std::strerror(errno));
    if (exclusive) return file.linkNew(t.path);
    file.renameOver(t.path);
    return true;
}

}  // namespace

void writeFileSafely(const std::string& path, const std::function<void(std::FILE*)>& write) {
    const Target t = resolve(path);
    switch (t.kind) {
        case Kind::Stream: writeStream(t, write); return;
        case Kind::InPlace: writeInPlace(path, t.path, write); return;
        case Kind::Replace:
        case Kind::Create: writeReplacing(path, t, write, false); return;
    }
}

void writeTextFileSafely(const std::string& path, const std::string& text) {
    writeFileSafely(path, [&](std::FILE* f) { std::fwrite(text.data(), 1, text.size(), f); });
}

bool createFileExclusively(const std::string& path, const std::function<void(std::FILE*)>& write) {
    struct stat st {};
    if (lstat(path.c_str(), &st) == 0) return false;
    if (errno != ENOENT) fail(path, std::strerror(errno));
    return writeReplacing(path, Target{Kind::Create, path}, write, true);
}

bool sameFile(const std::string& a, const std::string& b) {
    struct stat sa {}, sb {};
    return ::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0 && sameInode(sa, sb);
}

bool writesToStandardOutput(const std::string& path) {
    if (path == "-") return true;
    struct stat st {}, out {};
    return ::stat(path.c_str(), &st) == 0 && fstat(STDOUT_FILENO, &out) == 0 && sameInode(st, out);
}

}  // namespace hostsim
