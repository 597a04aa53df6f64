// One frei0r instance: its parameters and the project its frames are drawn from. Nothing in it
// is shared, so instances may run on as many threads as the host likes.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "embed/filter_values.h"
#include "frei0r/plugin.h"
#include "project/project.h"

namespace frei0r {

// Which version of a file was read: a save replaces the file (a rename), so any of these changes.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedNs = 0;
    bool operator==(const FileIdentity&) const = default;
};

struct Instance {
    Instance(const Plugin& p, int w, int h) : plugin(p), width(w), height(h) {}
    const Plugin& plugin;
    int width = 0;
    int height = 0;
    std::string project;             // the "project" parameter; empty: the other parameters are used
    std::vector<hostsim::FilterValue> values;  // by parameter index; [kProjectParam] unused
    bool paramsChanged = true;       // the effect below no longer matches values
    // The project frames are drawn from, opened as render opens one: the file, or the parameters.
    std::optional<hostsim::Project> opened;
    std::optional<FileIdentity> openedFile;  // the file opened came from, in project mode
    std::string said;                        // the last failure told on stderr, so it is told once
    std::vector<std::uint32_t> inputCopy;    // the input, when a host passes one buffer as both
};

}  // namespace frei0r
