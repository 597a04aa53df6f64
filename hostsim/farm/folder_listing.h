// The names in a farm job's folder, listed once: status asks this for each (job, chunk) pair's
// files instead of the file system, so reading a folder takes one listing however many tasks and
// frames its manifests name.
#pragma once

#include <string>
#include <unordered_map>

namespace hostsim {

class FolderListing {
public:
    // The entries of dir now (none when it cannot be read). Paths outside dir are asked of the
    // file system as they are.
    explicit FolderListing(const std::string& dir);
    // Whether path names an entry of any kind, a link to nothing included (as lstat finds it).
    bool has(const std::string& path) const;
    // Whether path is a regular file, through links as stat follows them.
    bool isRegularFile(const std::string& path) const;

private:
    // The entry's name when path is dir/NAME, else "".
    std::string nameIn(const std::string& path) const;
    std::string dir_;
    std::unordered_map<std::string, bool> regular_;  // every name, with whether it is a regular file
};

}  // namespace hostsim
