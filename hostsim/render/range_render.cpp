// The range loop: frames claimed, rendered and written in order, in one process or in forked
// workers that report to the parent over pipes; the parent feeds the video or stream in frame
// order, shows progress and prints the report.
#include "render/range_render.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "support/error.h"
#include "render/frame_claim.h"
#include "render/range_report.h"
#include "files/image_hash.h"
#include "support/signals.h"
#include "support/spawn.h"

namespace hostsim::cli {

namespace {

using Clock = std::chrono::steady_clock;

// How long the parent waits for a worker's report before it looks at the stop flag again.
constexpr int kStopLookMs = 100;
using nlohmann::json;

enum class Kind : std::uint32_t { Written = 0, Exists = 1, Claimed = 2, Failed = 10 };

struct Outcome {
    Kind kind = Kind::Written;
    int frame = 0;
    double ms = 0;
    std::string file;  // Failed: the message
    std::string hash;
    double renderMs = 0, writeMs = 0;  // the frame's render, and its PNG's encoding and writing
};

using Emit = std::function<void(const Outcome&, const Image*)>;

double msSince(Clock::time_point t) { return std::chrono::duration<double, std::milli>(Clock::now() - t).count(); }
double rounded(double ms) { return std::round(ms * 1000) / 1000; }

// Frames first, first + step, ... of the job, each reported through emit once it is done.
void work(const RangeJob& job, const FrameRenderer& render, std::size_t first, std::size_t step, const Emit& emit) {
    for (std::size_t i = first; i < job.frames.size(); i += step) {
        checkStop();
        const int frame = job.frames[i];
        const auto begin = Clock::now();
        if (job.output != RangeOutput::Sequence) {
            const Image image = toImage(render(frame));
            const double renderMs = msSince(begin);
            emit(Outcome{Kind::Written, frame, msSince(begin), "", frameHash(image), renderMs, 0}, &image);
            continue;
        }
        const std::string path = job.pathOf(frame);
        FrameClaim claim;
        if (job.skipExisting) {
            const ClaimResult got = claim.claim(path, job.claimTimeoutSeconds);
            if (got != ClaimResult::Claimed) {
                emit(Outcome{got == ClaimResult::Exists ? Kind::Exists : Kind::Claimed, frame, 0, path, "", 0, 0}, nullptr);
                continue;
            }
        }
        const auto rendering = Clock::now();
        const World world = render(frame);
        const double renderMs = msSince(rendering);
        checkStop();  // the claim goes with the stack; nothing of this frame was written
        const auto writing = Clock::now();
        writePng(path, rowsOf(world), job.compression);
        const double writeMs = msSince(writing);
        claim.release();
        emit(Outcome{Kind::Written, frame, msSince(begin), path, frameHash(rowsOf(world)), renderMs, writeMs}, nullptr);
    }
}

// Worker to parent: a fixed header, then the file (or message), the hash and the pixels.
struct Header {
    Kind kind;
    std::int32_t frame;
    double ms, renderMs, writeMs;
    std::uint32_t fileBytes, hashBytes;
    std::uint64_t pixelBytes;
};

void sendOutcome(int fd, const Outcome& o, const Image* pixels) {
    Header h{o.kind, o.frame, o.ms, o.renderMs, o.writeMs, std::uint32_t(o.file.size()), std::uint32_t(o.hash.size()),
             pixels ? std::uint64_t(pixels->rgba.size()) : 0};
    writeAll(fd, &h, sizeof h, "worker report");
    writeAll(fd, o.file.data(), o.file.size(), "worker report");
    writeAll(fd, o.hash.data(), o.hash.size(), "worker report");
    if (pixels) writeAll(fd, pixels->rgba.data(), pixels->rgba.size(), "worker report");
}

// False at the end of the stream; throws Stopped when a stop interrupts the wait.
bool readAll(int fd, void* data, std::size_t size) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) {
                checkStop();
                continue;
            }
            throw Error(std::string("reading a worker's report: ") + std::strerror(errno));
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool receiveOutcome(int fd, Outcome* o, Image* pixels, int width, int height) {
    Header h;
    if (!readAll(fd, &h, sizeof h)) return false;
    o->kind = h.kind;
    o->frame = h.frame;
    o->ms = h.ms;
    o->renderMs = h.renderMs;
    o->writeMs = h.writeMs;
    o->file.resize(h.fileBytes);
    o->hash.resize(h.hashBytes);
    if (!readAll(fd, o->file.data(), h.fileBytes) || !readAll(fd, o->hash.data(), h.hashBytes)) return false;
    pixels->width = width;
    pixels->height = height;
    pixels->rgba.resize(h.pixelBytes);
    return readAll(fd, pixels->rgba.data(), h.pixelBytes);
}

// Where rendered frames go besides their files, and what the report is made of.
class Collector {
public:
    explicit Collector(const RangeJob& job) : job_(job), begin_(Clock::now()) {
        if (job.output == RangeOutput::Video) video_ = std::make_unique<VideoEncoder>(job.out, job.video, job.width, job.height, job.rate, job.videoOptions);
    }

    void take(const Outcome& o, const Image* pixels) {
        if (o.kind == Kind::Failed) throw Error(o.file);
        if (pixels && video_) video_->write(*pixels);
        if (pixels && job_.output == RangeOutput::Stream) writeStream(*pixels);
        outcomes_.push_back(o);
        progress_.show(counts());
    }

    void finish() {
        if (video_) video_->finish();
        progress_.end();
    }

    // The report; also printed (with the error) when the render failed or was stopped.
    void report(const std::string& error) {
        std::sort(outcomes_.begin(), outcomes_.end(), [](const Outcome& a, const Outcome& b) { return a.frame < b.frame; });
        progress_.end();
        if (job_.hash) {
            for (const Outcome& o : outcomes_) {
                if (o.kind == Kind::Written) std::cout << "frame " << o.frame << ": " << o.hash << "\n";
            }
        } else if (job_.json) {
            json frames = json::array(), skipped = json::array();
            for (const Outcome& o : outcomes_) {
                if (o.kind == Kind::Written) {
                    json f = {{"frame", o.frame}, {"ms", rounded(o.ms)}, {"hash", o.hash}, {"render_ms", rounded(o.renderMs)}};
                    if (job_.output == RangeOutput::Sequence) {
                        f["file"] = o.file;
                        f["write_ms"] = rounded(o.writeMs);
                    }
                    frames.push_back(std::move(f));
                } else {
                    skipped.push_back({{"frame", o.frame}, {"file", o.file}, {"reason", o.kind == Kind::Exists ? "exists" : "claimed"}});
                }
            }
            json j = {{"out", job_.out},
                      {"hash_algorithm", kFrameHashName},
                      {"frames", frames},
                      {"skipped", skipped},
                      {"frames_written", frames.size()},
                      {"frames_skipped", skipped.size()},
                      {"total_ms", rounded(msSince(begin_))},
                      {"jobs", job_.jobs},
                      {"replaced", job_.replaced.count}};
            if (!error.empty()) j["error"] = error;
            std::cout << j.dump(2) << "\n";
        } else if (error.empty() && !job_.quiet) {
            printRangeSummary(job_, counts(), outcomes_.empty() ? "" : outcomes_.front().file);
        }
        std::cout.flush();
    }

    FrameCounts counts() const {
        FrameCounts c;
        for (const Outcome& o : outcomes_) (o.kind == Kind::Written ? c.rendered : c.skipped) += 1;
        c.total = job_.frames.size();
        return c;
    }

private:
    void writeStream(const Image& image) {
        if (job_.stream == StreamFormat::Rgba) {
            writeAll(1, image.rgba.data(), image.rgba.size(), "writing frames to standard output");
            return;
        }
        std::vector<std::uint8_t> bgra(image.rgba);
        for (std::size_t i = 0; i < bgra.size(); i += 4) std::swap(bgra[i], bgra[i + 2]);
        writeAll(1, bgra.data(), bgra.size(), "writing frames to standard output");
    }

    const RangeJob& job_;
    Clock::time_point begin_;
    std::unique_ptr<VideoEncoder> video_;
    std::vector<Outcome> outcomes_;
    ProgressLine progress_{!job_.quiet && isatty(2) && job_.frames.size() > 1};
};

struct Worker {
    pid_t pid = -1;
    int fd = -1;
    bool open = true;
};

// Tells every worker still running to stop (signal 0: lets them end) and waits for them all.
// Returns how the first one that did not end well ended, or empty.
std::string stopWorkers(std::vector<Worker>& workers, int signal) {
    for (Worker& w : workers) {
        if (w.pid > 0 && signal) kill(w.pid, signal);
    }
    std::string failed;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        Worker& w = workers[i];
        if (w.fd >= 0) close(w.fd), w.fd = -1;
        if (w.pid <= 0) continue;
        const int status = waitForExit(w.pid);
        w.pid = -1;
        if (failed.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            failed = "worker " + std::to_string(i + 1) + " ended with " + describeExit(status);
        }
    }
    return failed;
}

[[noreturn]] void runWorker(const RangeJob& job, const FrameRenderer& render, std::size_t index, std::size_t count,
                            int fd) {
    int code = 0;
    try {
        work(job, render, index, count, [fd](const Outcome& o, const Image* pixels) { sendOutcome(fd, o, pixels); });
    } catch (const Stopped&) {
        code = stopExitCode();
    } catch (const std::exception& e) {
        try {
            sendOutcome(fd, Outcome{Kind::Failed, 0, 0, e.what(), "", 0, 0}, nullptr);
        } catch (...) {
        }
        code = 1;
    }
    close(fd);
    _exit(code);
}

void renderInWorkers(const RangeJob& job, const FrameRenderer& render, Collector& collector) {
    const std::size_t count = std::size_t(job.jobs);
    std::vector<Worker> workers(count);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    try {
        for (std::size_t w = 0; w < count; ++w) {
            int fds[2];
            if (pipe2(fds, O_CLOEXEC) != 0) throw Error(std::string("cannot start workers: ") + std::strerror(errno));
            const pid_t pid = fork();
            if (pid < 0) {
                close(fds[0]);
                close(fds[1]);
                throw Error(std::string("cannot start workers: ") + std::strerror(errno));
            }
            if (pid == 0) {
                close(fds[0]);
                for (std::size_t other = 0; other < w; ++other) close(workers[other].fd);
                runWorker(job, render, w, count, fds[1]);
            }
            close(fds[1]);
            workers[w] = Worker{pid, fds[0], true};
        }
        Outcome o;
        Image pixels;
        if (job.output == RangeOutput::Sequence) {
            // Files are written by the workers; the reports come in any order.
            std::size_t open = count;
            while (open > 0) {
                // A stop that lands outside poll() never interrupts it: looked at before every wait,
                // and the wait is in slices, so one that lands just after the look is seen too.
                checkStop();
                std::vector<pollfd> polled;
                for (const Worker& w : workers) {
                    if (w.open) polled.push_back(pollfd{w.fd, POLLIN, 0});
                }
                if (poll(polled.data(), polled.size(), kStopLookMs) < 0) {
                    if (errno == EINTR) {
                        checkStop();
                        continue;
                    }
                    throw Error(std::string("waiting for workers: ") + std::strerror(errno));
                }
                for (const pollfd& p : polled) {
                    if (!(p.revents & (POLLIN | POLLHUP | POLLERR))) continue;
                    Worker& w = *std::find_if(workers.begin(), workers.end(), [&](const Worker& x) { return x.fd == p.fd; });
                    if (!receiveOutcome(w.fd, &o, &pixels, job.width, job.height)) {
                        w.open = false;
                        --open;
                        continue;
                    }
                    collector.take(o, nullptr);
                }
            }
        } else {
            // Video and stream take frames in order: frame i comes from worker i mod count.
            for (std::size_t i = 0; i < job.frames.size(); ++i) {
                checkStop();
                Worker& w = workers[i % count];
                if (!receiveOutcome(w.fd, &o, &pixels, job.width, job.height)) {
                    checkStop();
                    throw Error("a worker ended before rendering frame " + std::to_string(job.frames[i]));
                }
                collector.take(o, &pixels);
            }
        }
        checkStop();
        if (std::string failed = stopWorkers(workers, 0); !failed.empty()) {
            checkStop();
            throw Error(failed + " before its frames were done");
        }
    } catch (...) {
        stopWorkers(workers, SIGTERM);
        throw;
    }
}

}  // namespace

double parseClaimTimeout(const std::string& text) {
    const Error bad("--claim-timeout \"" + text + "\" is not a time above 0: seconds (600 or 600s), minutes (10m) or "
                    "hours (1h)");
    if (text.empty()) throw bad;
    double unit = 1;
    std::string digits = text;
    switch (text.back()) {
        case 's': digits.pop_back(); break;
        case 'm': unit = 60, digits.pop_back(); break;
        case 'h': unit = 3600, digits.pop_back(); break;
        default: break;
    }
    char* end = nullptr;
    const double v = std::strtod(digits.c_str(), &end);
    if (digits.empty() || end != digits.c_str() + digits.size() || !std::isfinite(v) || v <= 0 ||
        digits.find_first_not_of("0123456789.") != std::string::npos)
        throw bad;
    return v * unit;
}

void renderRange(const RangeJob& job, const FrameRenderer& render) {
    // A stop ends the frame under way and the loop, so its claim and the partial video go.
    deferStops();
    Collector collector(job);
    try {
        if (job.jobs <= 1) {
            work(job, render, 0, 1, [&](const Outcome& o, const Image* pixels) { collector.take(o, pixels); });
        } else {
            renderInWorkers(job, render, collector);
        }
        collector.finish();
    } catch (const Stopped& e) {
        collector.report(e.what());
        throw RangeStopped(e.what(), collector.counts());
    } catch (const std::exception& e) {
        collector.report(e.what());
        throw;
    }
    collector.report("");
}

}  // namespace hostsim::cli
