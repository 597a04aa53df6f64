// The farm job's folder on disk: chunking, manifests (JSON), the frozen project copy.
#include "farm/job.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "files/atomic_file.h"
#include "support/error.h"
#include "files/image_hash.h"

namespace hostsim {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The manifest's own format; a newer one is refused rather than half understood.
constexpr int kManifestFormat = 1;

json toJson(const FarmManifest& m) {
    json chunks = json::array();
    for (const Chunk& c : m.chunks) chunks.push_back(c.frameList);
    json jobs = json::array();
    for (const SubmittedJob& j : m.jobs) {
        json job = {{"id", j.id}, {"kind", j.kind}, {"submitted_at", j.submittedAt}};
        if (j.kind == "render") job["chunks"] = j.chunks;
        if (!j.dependency.empty()) job["dependency"] = j.dependency;
        jobs.push_back(job);
    }
    return {{"format", kManifestFormat},
            {"job", m.number},
            {"dir", m.dir},
            {"source", m.source},
            {"project", m.project},
            {"project_hash", m.projectHash},
            {"hash_algorithm", "XXH3-64"},
            {"out", m.out},
            {"frames", m.frames},
            {"chunk", m.chunkSize},
            {"chunks", chunks},
            {"video", m.video.empty() ? json(nullptr) : json(m.video)},
            {"claim_timeout_seconds", m.claimTimeoutSeconds},
            {"cpus_per_task", m.cpusPerTask},
            {"host", m.host},
            {"plugin", m.plugin},
            {"sbatch_options", m.sbatchOptions},
            {"jobs", jobs}};
}

// The frames of a --frames text as the manifest wrote it: ranges and single numbers only.
std::vector<int> framesOfList(const std::string& listText) {
    std::vector<int> frames;
    std::stringstream parts(listText);
    std::string part;
    while (std::getline(parts, part, ',')) {
        auto dash = part.find('-', 1);
        int first = std::stoi(part.substr(0, dash));
        int last = dash == std::string::npos ? first : std::stoi(part.substr(dash + 1));
        for (int f = first; f <= last; ++f) frames.push_back(f);
    }
    return frames;
}

FarmManifest fromJson(const json& j, const std::string& path) {
    if (!j.is_object() || j.value("format", 0) < 1) throw Error("'" + path + "' is not a farm manifest");
    if (j["format"].get<int>() > kManifestFormat) {
        throw Error("'" + path + "' is a farm manifest of format " + std::to_string(j["format"].get<int>()) +
                    "; this spanlet-host reads format " + std::to_string(kManifestFormat) + " (a newer build wrote it)");
    }
    FarmManifest m;
    m.number = j.at("job").get<int>();
    m.dir = j.at("dir").get<std::string>();
    m.source = j.at("source").get<std::string>();
    m.project = j.at("project").get<std::string>();
    m.projectHash = j.at("project_hash").get<std::string>();
    m.out = j.at("out").get<std::string>();
    m.frames = j.at("frames").get<std::string>();
    m.chunkSize = j.at("chunk").get<int>();
    int index = 0;
    for (const json& listText : j.at("chunks")) {
        m.chunks.push_back({index++, framesOfList(listText.get<std::string>()), listText.get<std::string>()});
    }
    if (j.at("video").is_string()) m.video = j["video"].get<std::string>();
    m.claimTimeoutSeconds = j.at("claim_timeout_seconds").get<double>();
    m.cpusPerTask = j.at("cpus_per_task").get<int>();
    m.host = j.at("host").get<std::string>();
    m.plugin = j.at("plugin").get<std::string>();
    m.sbatchOptions = j.at("sbatch_options").get<std::vector<std::string>>();
    for (const json& job : j.at("jobs")) {
        SubmittedJob s;
        s.id = job.at("id").get<long long>();
        s.kind = job.at("kind").get<std::string>();
        s.submittedAt = job.value("submitted_at", std::int64_t(0));
        if (job.contains("chunks")) s.chunks = job["chunks"].get<std::vector<int>>();
        s.dependency = job.value("dependency", "");
        m.jobs.push_back(s);
    }
    return m;
}

}  // namespace

std::string readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw Error("cannot read '" + path + "': " + std::strerror(errno));
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw Error("cannot read '" + path + "'");
    return s.str();
}

std::string readFileIfAny(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    if (in) s << in.rdbuf();
    return s.str();
}

std::vector<Chunk> splitChunks(const std::vector<int>& frames, int size) {
    if (size < 1) throw Error("--chunk " + std::to_string(size) + " is not a number of frames per task (1 or more)");
    std::vector<Chunk> chunks;
    for (std::size_t first = 0; first < frames.size(); first += std::size_t(size)) {
        Chunk c;
        c.index = int(chunks.size());
        c.frames.assign(frames.begin() + std::ptrdiff_t(first),
                        frames.begin() + std::ptrdiff_t(std::min(frames.size(), first + std::size_t(size))));
        c.frameList = frameListText(c.frames);
        chunks.push_back(std::move(c));
    }
    return chunks;
}

std::string frameListText(const std::vector<int>& frames) {
    std::string listText;
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + 1) ++j;
        if (!listText.empty()) listText += ",";
        listText += std::to_string(frames[i]);
        if (j > i) listText.append("-").append(std::to_string(frames[j]));
        i = j + 1;
    }
    return listText;
}

std::string manifestPath(const std::string& dir, int n) { return dir + "/farm-" + std::to_string(n) + ".json"; }
std::string scriptPath(const std::string& dir, int n) { return dir + "/farm-" + std::to_string(n) + ".sbatch"; }
std::string encodeScriptPath(const std::string& dir, int n) {
    return dir + "/farm-" + std::to_string(n) + "-encode.sbatch";
}

std::string taskPrefixStem(const std::string& dir, int n, int chunk) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%04d", chunk);
    return dir + "/farm-" + std::to_string(n) + "-chunk" + digits;
}

std::string taskPrefix(const std::string& dir, int n, int chunk, long long jobId) {
    return taskPrefixStem(dir, n, chunk) + "-job" + std::to_string(jobId);
}

void saveManifest(const FarmManifest& manifest) {
    writeTextFileSafely(manifestPath(manifest.dir, manifest.number), toJson(manifest).dump(2) + "\n");
}

FarmManifest loadManifest(const std::string& path) {
    json j = json::parse(readFileBytes(path), nullptr, false);
    if (j.is_discarded()) throw Error("'" + path + "' is not valid JSON");
    try {
        return fromJson(j, path);
    } catch (const json::exception& e) {
        throw Error("'" + path + "' is not a complete farm manifest: " + e.what());
    } catch (const std::logic_error&) {
        throw Error("'" + path + "' holds a chunk that is not a list of frames");
    }
}

std::vector<FarmManifest> findManifests(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) return {};
    std::map<int, std::string> found;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        // farm-N.json exactly: N from 1, without leading zeros.
        const std::string file = e.path().filename().string();
        const std::string n = file.size() > 10 ? file.substr(5, file.size() - 10) : "";
        if (file.rfind("farm-", 0) == 0 && file.size() > 10 && file.compare(file.size() - 5, 5, ".json") == 0 &&
            n.size() <= 9 && n[0] != '0' && n.find_first_not_of("0123456789") == std::string::npos) {
            found[std::stoi(n)] = e.path().string();
        }
    }
    if (ec) throw Error("cannot read the folder '" + dir + "': " + ec.message());
    std::vector<FarmManifest> manifests;
    for (const auto& [n, path] : found) manifests.push_back(loadManifest(path));
    return manifests;
}

std::vector<FarmManifest> loadManifests(const std::string& dir) {
    std::error_code ec;
    if (!fs::is_directory(dir, ec)) throw Error("'" + dir + "' is not a folder");
    std::vector<FarmManifest> manifests = findManifests(dir);
    if (manifests.empty()) throw Error("'" + dir + "' holds no farm job (no farm-N.json; farm slurm writes them)");
    return manifests;
}

int nextManifestNumber(const std::string& dir) {
    int n = 1;
    std::error_code ec;
    while (fs::exists(manifestPath(dir, n), ec)) ++n;
    return n;
}

int claimManifestNumber(FarmManifest* manifest) {
    for (int n = nextManifestNumber(manifest->dir);; ++n) {
        manifest->number = n;
        const std::string text = toJson(*manifest).dump(2) + "\n";
        if (createFileExclusively(manifestPath(manifest->dir, n), [&](std::FILE* f) {
                std::fwrite(text.data(), 1, text.size(), f);
            })) {
            return n;
        }
    }
}

FolderLock::FolderLock(const std::string& dir) {
    std::string path = dir + "/farm.lock";
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) throw Error("cannot open '" + path + "': " + std::strerror(errno));
    while (flock(fd_, LOCK_EX) != 0) {
        if (errno != EINTR) {
            int e = errno;
            close(fd_);
            throw Error("cannot lock '" + path + "': " + std::strerror(e));
        }
    }
}

FolderLock::~FolderLock() { close(fd_); }

std::string frozenProjectPath(const std::string& dir, const std::string& bytes) {
    return dir + "/project-" + contentHash(bytes.data(), bytes.size()) + ".json";
}

std::string freezeProject(const std::string& bytes, const std::string& dir) {
    const std::string copy = frozenProjectPath(dir, bytes);
    std::error_code ec;
    // Same name, same hash: the bytes are those already there, unless someone edited the copy.
    if (fs::exists(copy, ec) && readFileBytes(copy) == bytes) return copy;
    writeTextFileSafely(copy, bytes);
    return copy;
}

}  // namespace hostsim
