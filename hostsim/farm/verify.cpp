// Re-hashing a farm job's frames and comparing images byte for byte.
#include "farm/verify.h"

#include <map>
#include <set>

#include "support/error.h"
#include "files/image_hash.h"

namespace hostsim {

std::vector<FrameCheck> checkFrames(const FarmStatus& status) {
    std::map<int, std::vector<const ReportedHash*>> reported;
    for (const ReportedHash& h : status.hashes) reported[h.frame].push_back(&h);
    std::vector<FrameCheck> checks;
    for (const FrameStatus& f : status.frames) {
        FrameCheck c;
        c.frame = f.frame;
        c.file = f.file;
        c.reported = reported.count(f.frame) > 0;
        if (f.state != FrameState::Done) {
            c.problem = std::string("not on disk (") + frameStateName(f.state) + ")";
            checks.push_back(c);
            continue;
        }
        try {
            c.hash = frameHash(readPng(f.file));
        } catch (const Error& e) {
            c.problem = std::string("unreadable: ") + e.what();
            checks.push_back(c);
            continue;
        }
        for (const ReportedHash* h : reported[f.frame]) {
            if (h->hash != c.hash && c.problem.empty()) {
                c.problem = "hash " + c.hash + " differs from " + h->hash + " in " + h->report;
            }
        }
        checks.push_back(c);
    }
    return checks;
}

std::vector<int> sampleFrames(const std::vector<int>& frames, int n) {
    if (n <= 0 || frames.empty()) return {};
    if (std::size_t(n) >= frames.size()) return frames;
    std::set<int> picked;
    for (int i = 0; i < n; ++i) {
        std::size_t at = n == 1 ? 0 : std::size_t(i) * (frames.size() - 1) / std::size_t(n - 1);
        picked.insert(frames[at]);
    }
    return {picked.begin(), picked.end()};
}

std::string compareImages(const Image& farm, const Image& local) {
    if (farm.width != local.width || farm.height != local.height) {
        return "its size " + std::to_string(farm.width) + "x" + std::to_string(farm.height) + " differs from " +
               std::to_string(local.width) + "x" + std::to_string(local.height) + " rendered here";
    }
    std::size_t differing = 0, first = farm.rgba.size();
    for (std::size_t i = 0; i < farm.rgba.size(); ++i) {
        if (farm.rgba[i] != local.rgba[i]) {
            if (first == farm.rgba.size()) first = i;
            ++differing;
        }
    }
    if (differing == 0) return "";
    std::size_t pixel = first / 4;
    return std::to_string(differing) + " of " + std::to_string(farm.rgba.size()) +
           " bytes differ from the frame rendered here, the first at pixel (" +
           std::to_string(pixel % std::size_t(farm.width)) + ", " + std::to_string(pixel / std::size_t(farm.width)) + ")";
}

}  // namespace hostsim
