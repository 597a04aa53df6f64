// Render from serve's page: the project as saved, rendered by spanlet-host render itself in a
// process of its own (so the page keeps its frames meanwhile and the output is exactly what the
// command writes), into a fresh name beside the project; one render at a time.
#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/error.h"

namespace hostsim::serve {

// A second render asked for while one runs.
struct RenderBusy : Error {
    using Error::Error;
};

// What the page asks: frames first to last of the composition, into a PNG sequence ("png") or a
// video ("mp4", "webm", "mov", "gif").
struct RenderAsk {
    int first = 0;
    int last = 0;
    std::string kind = "png";
};

class PageRender {
public:
    // program: spanlet-host itself; modulePath as serve loaded it; project: the file.
    PageRender(std::string program, std::string modulePath, std::string project);
    // A render still running is stopped (as Ctrl-C stops one) and waited for.
    ~PageRender();
    PageRender(const PageRender&) = delete;
    PageRender& operator=(const PageRender&) = delete;

    // Starts the render; the answer is status(). Throws RenderBusy while one runs, Error when the
    // output cannot be made or the program not started.
    nlohmann::json start(const RenderAsk& ask);
    // {"state": "idle", "running", "done" or "failed", "id", "done" (frames), "total", "output"
    // (the file or folder), "kind", "frames" [first, last], "error" when it failed}.
    nlohmann::json status() const;
    // The file render `id` wrote: the video, or a frame's PNG of a sequence. None: no such file.
    std::optional<std::string> outputFile(int id, std::optional<int> frame) const;

private:
    struct Run;
    void follow(std::shared_ptr<Run> run, int progress, int errors);
    nlohmann::json statusHeld() const;  // with mutex_ held
    void reserveOutput(Run& run) const;
    void launch(const std::shared_ptr<Run>& run);

    std::string program_, modulePath_, project_;
    mutable std::mutex mutex_;
    std::shared_ptr<Run> current_;  // the newest render, running or ended
    std::vector<std::shared_ptr<Run>> runs_;
    std::thread follower_;
};

}  // namespace hostsim::serve
