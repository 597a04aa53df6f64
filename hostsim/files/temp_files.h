// The file layer's temporary files: names that always fit, the sweep of those a killed command
// left, and the list the signal handler empties.
#pragma once

#include <functional>
#include <string>

namespace hostsim::temp {

// An open temporary file in a folder: unnamed (O_TMPFILE) when name is empty. Closing it removes
// a named one unless a commit took the name away.
class Temporary {
public:
    // Throws Error "cannot write 'target': cannot create a file in folder 'dir': <reason>".
    // mode is the creation mode (the umask applies), 0600 while it must stay private.
    Temporary(const std::string& dir, const std::string& base, const std::string& target, unsigned mode);
    ~Temporary();
    Temporary(const Temporary&) = delete;
    Temporary& operator=(const Temporary&) = delete;

    int fd() const { return fd_; }
    // Renames the content over path (atomically replacing whatever file is there).
    void renameOver(const std::string& path);
    // Links the content to path only if nothing is there: false when something is.
    bool linkNew(const std::string& path);

private:
    void claimName(const std::function<bool(const std::string&)>& make);
    void giveName();
    void forgetName();
    int fd_ = -1;
    std::string dir_, base_, target_, name_;
    int slot_ = -1;
};

// The folder a path is in ("." for a bare name) and its last part.
std::string folderOf(const std::string& path);
std::string lastPart(const std::string& path);

// Removes, once per folder and process, the named temporary files of commands that are gone.
void sweepFolder(const std::string& dir);

void setUnnamed(bool use);

}  // namespace hostsim::temp
