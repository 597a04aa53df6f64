// Forked workers: the report protocol, the frame slots shared with the parent, the parent's loops.
#include "render/range_workers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>

#include "files/image_hash.h"
#include "render/video_out.h"
#include "support/error.h"
#include "support/signals.h"
#include "support/spawn.h"

namespace hostsim::cli {

namespace {

// How long the parent waits for a worker's report before it looks at the stop flag again.
constexpr int kStopLookMs = 100;

// Worker to parent: a fixed header, then the file (or message) and the hash. slot: the frame's
// pixels wait in the worker's slot of shared memory (frames that come back in order), else -1.
struct Header {
    Kind kind;
    std::int32_t frame;
    double ms, renderMs, writeMs;
    std::uint32_t fileBytes, hashBytes;
    std::int32_t slot;
};

// One report, whole, also once a stop was asked: the frame it reports is in place, and the
// parent counts what is done from the reports (after a stop it reads them to their end).
void sendOutcome(int fd, const Outcome& o, int slot) {
    Header h{o.kind, o.frame, o.ms, o.renderMs, o.writeMs, std::uint32_t(o.file.size()), std::uint32_t(o.hash.size()), slot};
    std::string report(reinterpret_cast<const char*>(&h), sizeof h);
    report += o.file;
    report += o.hash;
    for (std::size_t at = 0; at < report.size();) {
        const ssize_t n = ::write(fd, report.data() + at, report.size() - at);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Error(std::string("worker report: ") + std::strerror(errno));
        at += std::size_t(n);
    }
}

// False at the end of the stream; throws Stopped when a stop interrupts the wait, unless the
// stop is under way already (stopping: the last reports are being read).
bool readAll(int fd, void* data, std::size_t size, bool stopping = false) {
    char* p = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t n = read(fd, p, size);
        if (n == 0) return false;
        if (n < 0) {
            if (errno == EINTR) {
                if (!stopping) checkStop();
                continue;
            }
            throw Error(std::string("reading a worker's report: ") + std::strerror(errno));
        }
        p += n;
        size -= std::size_t(n);
    }
    return true;
}

bool receiveOutcome(int fd, Outcome* o, int* slot, bool stopping = false) {
    Header h;
    if (!readAll(fd, &h, sizeof h, stopping)) return false;
    o->kind = h.kind;
    o->frame = h.frame;
    o->ms = h.ms;
    o->renderMs = h.renderMs;
    o->writeMs = h.writeMs;
    o->file.resize(h.fileBytes);
    o->hash.resize(h.hashBytes);
    *slot = h.slot;
    return readAll(fd, o->file.data(), h.fileBytes, stopping) && readAll(fd, o->hash.data(), h.hashBytes, stopping);
}

// One frame a worker, mapped before the workers are forked so that parent and workers see the
// same pages: a worker packs its frame there and the parent writes it out from there, the only
// copy of the frame between them.
class FrameSlots {
public:
    FrameSlots(std::size_t slots, std::size_t bytes) : bytes_(bytes), size_(slots * bytes) {
        if (size_ == 0) return;
        void* p = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw Error(std::string("cannot start workers: ") + std::strerror(errno));
        base_ = static_cast<std::uint8_t*>(p);
    }
    ~FrameSlots() {
        if (base_) munmap(base_, size_);
    }
    FrameSlots(const FrameSlots&) = delete;
    FrameSlots& operator=(const FrameSlots&) = delete;
    std::uint8_t* slot(std::size_t i) const { return base_ + i * bytes_; }

private:
    std::uint8_t* base_ = nullptr;
    std::size_t bytes_, size_;
};

struct Worker {
    pid_t pid = -1;
    int reports = -1;  // the parent's end of the worker's reports
    int tokens = -1;   // the parent's end of the pipe that hands the worker's slot back
    bool open = true;
};

void closeFd(int& fd) {
    if (fd >= 0) close(fd), fd = -1;
}

// Tells every worker still running to stop (signal 0: lets them end) and waits for them all.
// Returns how the first one that did not end well ended, or empty.
std::string stopWorkers(std::vector<Worker>& workers, int signal) {
    for (Worker& w : workers) {
        if (w.pid > 0 && signal) kill(w.pid, signal);
    }
    std::string failed;
    for (std::size_t i = 0; i < workers.size(); ++i) {
        Worker& w = workers[i];
        closeFd(w.reports);
        closeFd(w.tokens);
        if (w.pid <= 0) continue;
        const int status = waitForExit(w.pid);
        w.pid = -1;
        if (failed.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) {
            failed = "worker " + std::to_string(i + 1) + " ended with " + describeExit(status);
        }
    }
    return failed;
}

// A worker's side of the protocol: how each finished frame reaches the parent.
struct WorkerEnds {
    std::size_t index;
    int reports, tokens;
    std::uint8_t* slot;  // ordered frames only
};

// Emits into the parent: a frame that comes back in order is packed into the worker's slot once
// the parent has written out the one before (a token back says so).
Emit workerEmit(const RangeJob& job, const WorkerPlan& plan, const WorkerEnds& ends) {
    auto busy = std::make_shared<bool>(false);
    return [&job, &plan, ends, busy](const Outcome& done, World* pixels) {
        Outcome o = done;
        if (!pixels) return sendOutcome(ends.reports, o, -1);
        if (!plan.ordered) {
            if (plan.hooks.frame) plan.hooks.frame(o, *pixels);
            return sendOutcome(ends.reports, o, -1);
        }
        char token;
        if (*busy && !readAll(ends.tokens, &token, 1)) throw Error("the render's main process has gone");
        const auto begin = std::chrono::steady_clock::now();
        if (hashesShown(job)) o.hash = frameHash(rowsOf(*pixels));
        packWorld(*pixels, plan.order, ends.slot);
        o.ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - begin).count();
        *busy = true;
        sendOutcome(ends.reports, o, int(ends.index));
    };
}

[[noreturn]] void runWorker(const RangeJob& job, const FrameRenderer& render, const WorkerPlan& plan,
                            const WorkerEnds& ends) {
    int code = 0;
    try {
        if (plan.hooks.start) plan.hooks.start(ends.index);
        renderShare(job, render, plan.shares[ends.index], workerEmit(job, plan, ends));
        if (plan.hooks.finish) plan.hooks.finish();
    } catch (const Stopped&) {
        code = stopExitCode();
    } catch (const std::exception& e) {
        try {
            sendOutcome(ends.reports, Outcome{Kind::Failed, 0, 0, e.what(), "", 0, 0}, -1);
        } catch (...) {
        }
        code = 1;
    }
    if (code != 0 && plan.hooks.abandon) {
        try {
            plan.hooks.abandon();
        } catch (...) {
        }
    }
    close(ends.reports);
    _exit(code);
}

// Forks the workers; each gets its report pipe's write end and its token pipe's read end.
void startWorkers(const RangeJob& job, const FrameRenderer& render, const WorkerPlan& plan, const FrameSlots& slots,
                  std::vector<Worker>& workers) {
    const pid_t parent = getpid();
    for (std::size_t w = 0; w < workers.size(); ++w) {
        int reports[2], tokens[2] = {-1, -1};
        if (pipe2(reports, O_CLOEXEC) != 0) throw Error(std::string("cannot start workers: ") + std::strerror(errno));
        if (plan.ordered && pipe2(tokens, O_CLOEXEC) != 0) {
            const int saved = errno;
            close(reports[0]), close(reports[1]);
            throw Error(std::string("cannot start workers: ") + std::strerror(saved));
        }
        const pid_t pid = fork();
        if (pid < 0) {
            const int saved = errno;
            for (int fd : {reports[0], reports[1], tokens[0], tokens[1]}) {
                if (fd >= 0) close(fd);
            }
            throw Error(std::string("cannot start workers: ") + std::strerror(saved));
        }
        if (pid == 0) {
            // A worker ends with the render: a parent killed outright takes its workers along.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            if (getppid() != parent) _exit(1);
            close(reports[0]);
            if (tokens[1] >= 0) close(tokens[1]);
            for (std::size_t other = 0; other < w; ++other) {
                close(workers[other].reports);
                if (workers[other].tokens >= 0) close(workers[other].tokens);
            }
            runWorker(job, render, plan, WorkerEnds{w, reports[1], tokens[0], plan.ordered ? slots.slot(w) : nullptr});
        }
        close(reports[1]);
        if (tokens[0] >= 0) close(tokens[0]);
        workers[w] = Worker{pid, reports[0], tokens[1], true};
    }
}

// Sequences and chunked videos: the files are written by the workers; reports come in any order.
void takeInAnyOrder(std::vector<Worker>& workers, const Take& take) {
    std::size_t open = workers.size();
    Outcome o;
    int slot = -1;
    while (open > 0) {
        // A stop that lands outside poll() never interrupts it: looked at before every wait,
        // and the wait is in slices, so one that lands just after the look is seen too.
        checkStop();
        std::vector<pollfd> polled;
        for (const Worker& w : workers) {
            if (w.open) polled.push_back(pollfd{w.reports, POLLIN, 0});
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
            Worker& w = *std::find_if(workers.begin(), workers.end(), [&](const Worker& x) { return x.reports == p.fd; });
            if (!receiveOutcome(w.reports, &o, &slot)) {
                w.open = false;
                --open;
                continue;
            }
            take(o, nullptr, 0);
        }
    }
}

// After a stop: each worker ends the frame under way (one it was writing is then in place) and
// reports it before it exits. Those reports are taken too, so the stop counts every frame that
// is done, not only those reported before it.
void takeLastReports(std::vector<Worker>& workers, const Take& take) {
    for (Worker& w : workers) {
        if (w.pid > 0) kill(w.pid, SIGTERM);
    }
    Outcome o;
    int slot = -1;
    for (Worker& w : workers) {
        while (w.open && receiveOutcome(w.reports, &o, &slot, true)) {
            if (o.kind != Kind::Failed) take(o, nullptr, 0);
        }
        w.open = false;
    }
}

// A stream or a single encoder takes frames in order: frame i comes from worker i mod count,
// from its slot, which goes back to it once written out.
void takeInOrder(const RangeJob& job, PackedOrder order, std::vector<Worker>& workers, const FrameSlots& slots,
                 const Take& take) {
    const std::size_t size = packedSize(job.width, job.height, order);
    Outcome o;
    int slot = -1;
    for (std::size_t i = 0; i < job.frames.size(); ++i) {
        checkStop();
        Worker& w = workers[i % workers.size()];
        if (!receiveOutcome(w.reports, &o, &slot)) {
            checkStop();
            throw Error("a worker ended before rendering frame " + std::to_string(job.frames[i]));
        }
        const bool pixels = o.kind != Kind::Failed && slot >= 0;
        take(o, pixels ? slots.slot(std::size_t(slot)) : nullptr, pixels ? size : 0);
        // A worker that has rendered its last frame may be gone already; one that has not reads
        // this before it packs again, and one that died shows as the end of its reports.
        const char token = 1;
        if (pixels && ::write(w.tokens, &token, 1) < 0) {
        }
    }
}

}  // namespace

std::vector<Share> stridedShares(std::size_t frames, std::size_t jobs) {
    std::vector<Share> shares;
    for (std::size_t w = 0; w < jobs; ++w) shares.push_back(Share{w, jobs, frames});
    return shares;
}

void renderInWorkers(const RangeJob& job, const FrameRenderer& render, const WorkerPlan& plan, const Take& take) {
    std::vector<Worker> workers(plan.shares.size());
    const FrameSlots slots(plan.ordered ? workers.size() : 0, std::size_t(job.width) * job.height * 4);
    std::cout.flush();
    std::cerr.flush();
    std::fflush(nullptr);
    try {
        startWorkers(job, render, plan, slots, workers);
        if (plan.ordered) {
            takeInOrder(job, plan.order, workers, slots, take);
        } else {
            takeInAnyOrder(workers, take);
        }
        checkStop();
        if (std::string failed = stopWorkers(workers, 0); !failed.empty()) {
            checkStop();
            throw Error(failed + " before its frames were done");
        }
    } catch (const Stopped&) {
        // Frames of a sequence are written by the workers; a stream's or a video's are not done
        // before the parent has them, so those are not waited for.
        if (!plan.ordered) {
            try {
                takeLastReports(workers, take);
            } catch (...) {
            }
        }
        stopWorkers(workers, SIGTERM);
        throw;
    } catch (...) {
        stopWorkers(workers, SIGTERM);
        throw;
    }
}

}  // namespace hostsim::cli
