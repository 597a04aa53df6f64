// Temp file beside the target, flushed, then renamed over it: readers never see half a file.
#include "atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include "error.h"

namespace hostsim {

namespace fs = std::filesystem;

void writeAtomically(const std::string& path, const std::function<void(const std::string&)>& write) {
    fs::path target(path);
    fs::path dir = target.parent_path().empty() ? fs::path(".") : target.parent_path();
    // Appended, not "." + name: GCC 12 warns (-Wrestrict) about its own inlined operator+ there.
    std::string hidden = ".";
    hidden += target.filename().string();
    hidden += ".tmp-XXXXXX";
    std::string pattern = (dir / hidden).string();
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    int fd = mkstemp(name.data());
    if (fd < 0) throw Error("cannot write '" + path + "': " + std::strerror(errno));
    // mkstemp makes the file private; give it the mode the target has, or a new file's usual one.
    struct stat st;
    mode_t umaskNow = umask(0);
    umask(umaskNow);
    fchmod(fd, stat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : (0666 & ~umaskNow));
    close(fd);
    std::string temp(name.data());
    try {
        write(temp);
        int sync = open(temp.c_str(), O_RDONLY);
        if (sync >= 0) {
            fsync(sync);
            close(sync);
        }
        if (std::rename(temp.c_str(), path.c_str()) != 0) {
            throw Error("cannot write '" + path + "': " + std::strerror(errno));
        }
    } catch (...) {
        std::remove(temp.c_str());
        throw;
    }
}

void writeTextAtomically(const std::string& path, const std::string& text) {
    writeAtomically(path, [&](const std::string& temp) {
        std::FILE* f = std::fopen(temp.c_str(), "wb");
        if (!f) throw Error("cannot write '" + path + "': " + std::strerror(errno));
        bool ok = std::fwrite(text.data(), 1, text.size(), f) == text.size();
        ok = std::fclose(f) == 0 && ok;
        if (!ok) throw Error("cannot write '" + path + "': " + std::strerror(errno));
    });
}

}  // namespace hostsim
