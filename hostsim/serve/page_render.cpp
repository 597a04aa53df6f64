// Render from the page: a fresh output beside the project, spanlet-host render started on it, and
// its progress and end followed on a thread of their own.
#include "serve/page_render.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>
#include <algorithm>
#include <filesystem>

#include "files/atomic_file.h"
#include "project/comp_time.h"
#include "support/spawn.h"

namespace hostsim::serve {

namespace {

using nlohmann::json;

// Names tried beside the project before giving up: project-render.mp4, project-render-2.mp4, ...
constexpr int kFreshNames = 1000;
// What is kept of the render's messages, for the error it ends with.
constexpr std::size_t kMessageBytes = 4096;

const char* const kKinds[] = {"png", "mp4", "webm", "mov", "gif"};

struct Pipe {
    int read = -1, write = -1;
    Pipe() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) throw Error(std::string("cannot start the render: ") + std::strerror(errno));
        read = fds[0];
        write = fds[1];
    }
    ~Pipe() {
        if (read >= 0) close(read);
        if (write >= 0) close(write);
    }
};

// The project's name as part of a frame pattern: characters that would read as another frame
// number ('#', '%', brackets) become '_'.
std::string plainStem(const std::filesystem::path& project) {
    std::string stem = project.stem().string();
    for (char& c : stem) {
        if (c == '#' || c == '%' || c == '[' || c == ']') c = '_';
    }
    return stem.empty() ? "render" : stem;
}

int digitsOf(int frame) { return int(std::to_string(frame).size()); }

// The last line render said as an error, without its "spanlet-host: error: ".
std::string errorIn(const std::string& said) {
    const std::string marker = "error: ";
    const std::size_t at = said.rfind(marker);
    if (at == std::string::npos) return "";
    const std::size_t end = said.find('\n', at);
    return said.substr(at + marker.size(), end == std::string::npos ? end : end - at - marker.size());
}

}  // namespace

struct PageRender::Run {
    int id = 0;
    RenderAsk ask;
    std::string output;   // the video, or the sequence's folder
    std::string pattern;  // the sequence's frames
    pid_t pid = -1;
    std::string state = "running";
    std::size_t done = 0;
    std::string error;
};

PageRender::PageRender(std::string program, std::string modulePath, std::string project)
    : program_(std::move(program)), modulePath_(std::move(modulePath)), project_(std::move(project)) {}

PageRender::~PageRender() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (current_ && current_->state == "running" && current_->pid > 0) kill(current_->pid, SIGTERM);
    }
    if (follower_.joinable()) follower_.join();
}

json PageRender::start(const RenderAsk& ask) {
    if (std::find(std::begin(kKinds), std::end(kKinds), ask.kind) == std::end(kKinds)) {
        throw Error("\"kind\" \"" + ask.kind + "\" is not png (a sequence of PNGs), mp4, webm, mov or gif");
    }
    std::lock_guard<std::mutex> lock(mutex_);
    if (current_ && current_->state == "running") {
        throw RenderBusy("a render is running (" + std::to_string(current_->done) + " of " +
                         std::to_string(current_->ask.last - current_->ask.first + 1) +
                         " frames): wait for it to finish before starting another");
    }
    if (follower_.joinable()) follower_.join();
    auto run = std::make_shared<Run>();
    run->id = int(runs_.size()) + 1;
    run->ask = ask;
    reserveOutput(*run);
    launch(run);
    runs_.push_back(run);
    current_ = run;
    return statusHeld();
}

// A name beside the project that nothing has: a folder made for a sequence, an empty file for a
// video (taken so, nothing else can have it before the render replaces it).
void PageRender::reserveOutput(Run& run) const {
    const std::filesystem::path project(project_);
    const std::filesystem::path dir = project.parent_path();  // empty: the current folder, named as the project is
    const std::string stem = plainStem(project);
    for (int n = 1; n <= kFreshNames; ++n) {
        const std::string name = stem + "-render" + (n > 1 ? "-" : "") + (n > 1 ? std::to_string(n) : "");
        if (run.ask.kind != "png") {
            const std::string file = (dir / (name + "." + run.ask.kind)).string();
            if (!createFileExclusively(file, [](std::FILE*) {})) continue;
            run.output = file;
            return;
        }
        const std::string folder = (dir / name).string();
        if (mkdir(folder.c_str(), 0777) == 0) {
            run.output = folder;
            run.pattern = folder + "/" + stem + "_[" + std::string(std::max(4, digitsOf(run.ask.last)), '#') + "].png";
            return;
        }
        if (errno != EEXIST) throw Error("cannot make the folder '" + folder + "' for the render: " + std::strerror(errno));
    }
    throw Error("no free name for the render beside '" + project_ + "'");
}

// render itself, quiet but for errors, its progress on descriptor 3; the follower reads both.
void PageRender::launch(const std::shared_ptr<Run>& run) {
    Pipe progress, errors;
    // A full pipe drops a progress line rather than holding the render up.
    fcntl(progress.write, F_SETFL, O_NONBLOCK);
    std::vector<std::string> argv = {program_, "--plugin", modulePath_, "render", project_,
                                     "--frames", std::to_string(run->ask.first) + "-" + std::to_string(run->ask.last),
                                     "--out", run->pattern.empty() ? run->output : run->pattern,
                                     "--quiet", "--progress-fd", "3"};
    if (run->ask.kind != "png") argv.push_back("-y");  // over the reservation, which is ours
    const int failed = spawnProgram(&run->pid, program_, argv,
                                    {{0, -1, "/dev/null", O_RDONLY}, {1, -1, "/dev/null", O_WRONLY},
                                     {2, errors.write, "", 0}, {3, progress.write, "", 0}});
    if (failed != 0) {
        std::error_code ec;
        std::filesystem::remove(run->output, ec);
        throw Error("cannot start '" + program_ + "' to render: " + std::strerror(failed));
    }
    close(progress.write);
    close(errors.write);
    progress.write = errors.write = -1;
    const int progressFd = progress.read, errorsFd = errors.read;
    progress.read = errors.read = -1;
    follower_ = std::thread([this, run, progressFd, errorsFd] { follow(run, progressFd, errorsFd); });
}

void PageRender::follow(std::shared_ptr<Run> run, int progress, int errors) {
    std::string said, lines;
    pollfd fds[2] = {{progress, POLLIN, 0}, {errors, POLLIN, 0}};
    while (fds[0].fd >= 0 || fds[1].fd >= 0) {
        if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
        for (pollfd& p : fds) {
            if (p.fd < 0 || !p.revents) continue;
            char buffer[1024];
            const ssize_t n = read(p.fd, buffer, sizeof buffer);
            if (n <= 0) {
                close(p.fd);
                p.fd = -1;
                continue;
            }
            std::string& into = &p == &fds[0] ? lines : said;
            into.append(buffer, std::size_t(n));
            if (said.size() > kMessageBytes) said.erase(0, said.size() - kMessageBytes);
        }
        for (std::size_t end; (end = lines.find('\n')) != std::string::npos; lines.erase(0, end + 1)) {
            std::lock_guard<std::mutex> lock(mutex_);
            run->done = std::strtoul(lines.c_str(), nullptr, 10);
        }
    }
    const int status = waitForExit(run->pid);
    std::lock_guard<std::mutex> lock(mutex_);
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) {
        run->state = "done";
        return;
    }
    run->state = "failed";
    run->error = errorIn(said);
    if (run->error.empty()) run->error = "spanlet-host render ended with " + describeExit(status);
    // The reservation is ours while it is still empty: a video that was never written.
    struct stat st {};
    if (run->ask.kind != "png" && stat(run->output.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
        unlink(run->output.c_str());
    }
}

json PageRender::status() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusHeld();
}

json PageRender::statusHeld() const {
    const std::shared_ptr<Run> run = current_;
    if (!run) return {{"state", "idle"}};
    json j = {{"state", run->state},
              {"id", run->id},
              {"done", run->done},
              {"total", run->ask.last - run->ask.first + 1},
              {"frames", {run->ask.first, run->ask.last}},
              {"kind", run->ask.kind},
              {"output", run->output}};
    if (!run->error.empty()) j["error"] = run->error;
    return j;
}

std::optional<std::string> PageRender::outputFile(int id, std::optional<int> frame) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (id < 1 || std::size_t(id) > runs_.size()) return std::nullopt;
    const Run& run = *runs_[std::size_t(id) - 1];
    if (run.state != "done") return std::nullopt;
    if (run.pattern.empty()) return frame ? std::nullopt : std::optional<std::string>(run.output);
    const int f = frame.value_or(run.ask.first);
    if (f < run.ask.first || f > run.ask.last) return std::nullopt;
    return expandFramePattern(run.pattern, f);
}

}  // namespace hostsim::serve
