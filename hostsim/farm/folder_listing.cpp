// One listing of a job's folder, looked up by path.
#include "farm/folder_listing.h"

#include <sys/stat.h>

#include <filesystem>

namespace hostsim {

namespace fs = std::filesystem;

namespace {

// Answers questions about paths from one reading of a directory. The constructor fills regular_,
// nameIn decides whether a path is a direct entry of dir_, and the two queries look it up there
// or, when nameIn gives "", ask the file system. Answers from the map stay as they were at
// construction.
bool statSaysRegular(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FolderListing::FolderListing(const std::string& dir) : dir_(dir) {
    while (dir_.size() > 1 && dir_.back() == '/') dir_.pop_back();
    std::error_code ec;
    // An error ends the loop without throwing and keeps the names read so far.
    for (fs::directory_iterator it(dir_, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeEc;
        // The type the listing gave, except for links: those are followed as stat follows them.
        regular_.emplace(it->path().filename().string(), it->is_regular_file(typeEc));
    }
}

std::string FolderListing::nameIn(const std::string& path) const {
    // Compared as text: for dir "/a/b", "/a/b/x" gives "x", while "/a/bc/x" fails at the
    // separator.
    if (path.size() <= dir_.size() + 1 || path.compare(0, dir_.size(), dir_) != 0 || path[dir_.size()] != '/') {
        return "";
    }
    std::string name = path.substr(dir_.size() + 1);
    return name.find('/') == std::string::npos && name != "." && name != ".." ? name : "";
}

bool FolderListing::has(const std::string& path) const {
    const std::string name = nameIn(path);
    if (name.empty()) {
        struct stat st;
        return lstat(path.c_str(), &st) == 0;
    }
    return regular_.count(name) > 0;
}

bool FolderListing::isRegularFile(const std::string& path) const {
    const std::string name = nameIn(path);
    if (name.empty()) return statSaysRegular(path);
    auto it = regular_.find(name);
    return it != regular_.end() && it->second;
}

}  // namespace hostsim
