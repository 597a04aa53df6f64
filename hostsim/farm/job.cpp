// The farm job's folder on disk: chunking, manifests (JSON), the frozen project copy.
#include "farm/job.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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
#include "project/comp_time.h"
#include "support/json_text.h"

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

// More than any manifest of a job a cluster can run (one of 500 000 chunks is about 16 MiB), little
// enough to be read and refused at once.
constexpr std::uintmax_t kMaxManifestBytes = 16u << 20;
// The frames a composition can have: what a manifest's chunks may name.
constexpr int kLastFrame = kMaxStartFrame + kMaxDurationFrames - 1;

// What is wrong with a manifest, said in its own words; loadManifest puts the file's name before it.
struct Malformed {
    std::string why;
};

int frameNumber(const std::string& text, const std::string& listText) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos ||
        std::stoi(text) > kLastFrame) {
        throw Malformed{"the chunk \"" + listText + "\" names \"" + text + "\", not a frame 0 to " +
                        std::to_string(kLastFrame)};
    }
    return std::stoi(text);
}

// The frames of a chunk as the manifest lists them ("0-9", "0-4,7"), at most `room` of them.
std::vector<int> framesOfList(const std::string& listText, std::size_t room) {
    std::vector<int> frames;
    std::stringstream parts(listText);
    std::string part;
    while (std::getline(parts, part, ',')) {
        const auto dash = part.find('-');
        const int first = frameNumber(part.substr(0, dash), listText);
        const int last = dash == std::string::npos ? first : frameNumber(part.substr(dash + 1), listText);
        if (last < first || std::size_t(last - first) >= room - frames.size()) {
            throw Malformed{"the chunk \"" + listText + "\" is not a run of at most the job's chunk size in frames"};
        }
        for (int f = first; f <= last; ++f) frames.push_back(f);
    }
    if (frames.empty()) throw Malformed{"a chunk lists no frame"};
    return frames;
}

// A folder's path without a trailing separator, so that two spellings of one folder compare equal.
fs::path folderPath(const fs::path& dir) {
    fs::path normal = dir.lexically_normal();
    return normal.has_filename() || normal == normal.root_path() ? normal : normal.parent_path();
}

// A file the manifest names, as a file of the folder the manifest lies in: every file of a job is
// in its folder, and a manifest is only read, never trusted, to say where. So a folder moved with
// its manifests goes on working, and one whose "dir" or paths were edited to point elsewhere
// still has every write land in it (farm encode, farm resume); a path outside the recorded folder
// is refused.
std::string inFolder(const std::string& path, const std::string& recordedDir, const std::string& folder,
                     const char* key) {
    const fs::path p = fs::path(path).lexically_normal();
    const std::string name = p.filename().string();
    if (p.is_relative() || p.parent_path() != folderPath(recordedDir) || name.empty() ||
        name == "." || name == "..") {
        throw Malformed{"its \"" + std::string(key) + "\" '" + path + "' is not a file of the job's folder '" +
                        recordedDir + "'"};
    }
    return folder + "/" + name;
}

void readChunks(const json& j, FarmManifest& m) {
    m.chunkSize = j.at("chunk").get<int>();
    if (m.chunkSize < 1 || m.chunkSize > kMaxDurationFrames) {
        throw Malformed{"its chunk size " + std::to_string(m.chunkSize) + " is not 1 to " +
                        std::to_string(kMaxDurationFrames)};
    }
    std::size_t frames = 0;
    for (const json& listText : j.at("chunks")) {
        if (frames >= std::size_t(kMaxDurationFrames)) {
            throw Malformed{"its chunks hold more than " + std::to_string(kMaxDurationFrames) + " frames"};
        }
        const std::string text = listText.get<std::string>();
        const std::size_t room = std::min<std::size_t>(std::size_t(m.chunkSize), kMaxDurationFrames - frames);
        m.chunks.push_back({int(m.chunks.size()), framesOfList(text, room), text});
        frames += m.chunks.back().frames.size();
    }
}

void readJobs(const json& j, FarmManifest& m) {
    for (const json& job : j.at("jobs")) {
        SubmittedJob s;
        s.id = job.at("id").get<long long>();
        s.kind = job.at("kind").get<std::string>();
        s.submittedAt = job.value("submitted_at", std::int64_t(0));
        if (job.contains("chunks")) s.chunks = job["chunks"].get<std::vector<int>>();
        s.dependency = job.value("dependency", "");
        for (int c : s.chunks) {
            if (c < 0 || std::size_t(c) >= m.chunks.size()) {
                throw Malformed{"Slurm job " + std::to_string(s.id) + " names chunk " + std::to_string(c) + " of " +
                                std::to_string(m.chunks.size())};
            }
        }
        m.jobs.push_back(s);
    }
}

// The manifest in j, found in folder as farm-<number>.json.
FarmManifest fromJson(const json& j, const std::string& folder, int number) {
    if (!j.is_object() || j.value("format", 0) < 1) throw Malformed{"it is not a farm manifest"};
    if (j["format"].get<int>() > kManifestFormat) {
        throw Malformed{"it is a farm manifest of format " + std::to_string(j["format"].get<int>()) +
                        "; this spanlet-host reads format " + std::to_string(kManifestFormat) + " (a newer build wrote it)"};
    }
    FarmManifest m;
    m.number = j.at("job").get<int>();
    if (m.number != number) throw Malformed{"it says it is job " + std::to_string(m.number)};
    const std::string recordedDir = j.at("dir").get<std::string>();
    m.dir = folder;
    m.source = j.at("source").get<std::string>();
    m.project = inFolder(j.at("project").get<std::string>(), recordedDir, folder, "project");
    m.projectHash = j.at("project_hash").get<std::string>();
    m.out = inFolder(j.at("out").get<std::string>(), recordedDir, folder, "out");
    m.frames = j.at("frames").get<std::string>();
    readChunks(j, m);
    if (j.at("video").is_string()) {
        m.video = j["video"].get<std::string>();
        try {
            m.video = inFolder(m.video, recordedDir, folder, "video");
        } catch (const Malformed&) {
            m.videoInFolder = false;  // made by an older farm slurm; shown, never written
        }
    }
    m.claimTimeoutSeconds = j.at("claim_timeout_seconds").get<double>();
    m.cpusPerTask = j.at("cpus_per_task").get<int>();
    m.host = j.at("host").get<std::string>();
    m.plugin = j.at("plugin").get<std::string>();
    m.sbatchOptions = j.at("sbatch_options").get<std::vector<std::string>>();
    readJobs(j, m);
    return m;
}

// Where a name leads through its links (at most as many as the system follows), as far as they go.
fs::path linkEnd(fs::path p) {
    std::error_code ec;
    for (int hops = 0; hops < 40 && fs::is_symlink(fs::symlink_status(p, ec)); ++hops) {
        const fs::path next = fs::read_symlink(p, ec);
        if (ec) break;
        p = next.is_absolute() ? next : p.parent_path() / next;
    }
    return p;
}

// farm-N.json of folder, read and checked in bounded time whatever it holds.
FarmManifest loadManifest(const std::string& path, const std::string& folder, int number) {
    // Read from elsewhere, it would be another folder's word on this one, and a resume would
    // write its update there.
    requireLandsInFolder(path, folder);
    std::error_code ec;
    const std::uintmax_t bytes = fs::file_size(path, ec);
    if (!ec && bytes > kMaxManifestBytes) {
        throw Error("'" + path + "' holds " + std::to_string(bytes) + " bytes, more than any farm manifest (" +
                    std::to_string(kMaxManifestBytes >> 20) + " MiB at most)");
    }
    const json j = parseJsonText(readFileBytes(path), "'" + path + "'", "farm manifest");
    try {
        return fromJson(j, folder, number);
    } catch (const Malformed& e) {
        throw Error("'" + path + "' is not a farm manifest this host can use: " + e.why);
    } catch (const json::exception&) {
        // The JSON library's own message names its internals, not the manifest's keys.
        throw Error("'" + path + "' is not a complete farm manifest: a value it needs is missing or of the wrong kind");
    }
}

}  // namespace

std::int64_t unixNow() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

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

std::string frameListText(const std::vector<int>& frames, int step) {
    std::string listText;
    for (std::size_t i = 0; i < frames.size();) {
        std::size_t j = i;
        while (j + 1 < frames.size() && frames[j + 1] == frames[j] + step) ++j;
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

void requireLandsInFolder(const std::string& path, const std::string& folder) {
    std::error_code ec;
    const fs::path lands = fs::weakly_canonical(linkEnd(path), ec);
    std::error_code folderEc;
    const fs::path home = fs::weakly_canonical(folder, folderEc);
    if (ec || folderEc || lands.parent_path() != home) {
        throw Error("'" + path + "' leads out of the job's folder '" + folder + "' (to '" + lands.string() +
                    "'); a farm job reads and writes only files of its folder");
    }
}

void saveManifest(const FarmManifest& manifest) {
    writeTextFileSafely(manifestPath(manifest.dir, manifest.number), toJson(manifest).dump(2) + "\n");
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
    const std::string folder = folderPath(fs::absolute(dir)).string();
    std::vector<FarmManifest> manifests;
    for (const auto& [n, path] : found) manifests.push_back(loadManifest(path, folder, n));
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
    // Never through a link: the lock is the folder's own file, made here.
    fd_ = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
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
