// The one thread that calls into the module: requests from every connection queue here and run
// one at a time, in the order they came, as a host runs its commands.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <type_traits>

namespace hostsim::serve {

// Thrown by call when more jobs wait than the queue takes.
struct QueueFull : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class ModuleThread {
public:
    explicit ModuleThread(std::size_t maxWaiting) : maxWaiting_(maxWaiting), thread_([this] { loop(); }) {}
    ~ModuleThread() { stop(); }
    ModuleThread(const ModuleThread&) = delete;
    ModuleThread& operator=(const ModuleThread&) = delete;

    // Runs job on the module thread, waits for it and gives back what it returned or threw.
    template <class Job>
    std::invoke_result_t<Job> call(Job&& job) {
        using Result = std::invoke_result_t<Job>;
        auto task = std::make_shared<std::packaged_task<Result()>>(std::forward<Job>(job));
        std::future<Result> done = task->get_future();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (stopping_) throw QueueFull("the server is stopping");
            if (jobs_.size() >= maxWaiting_) throw QueueFull("too many requests are waiting for the module");
            jobs_.push_back([task] { (*task)(); });
        }
        wake_.notify_one();
        return done.get();
    }

    // Runs what is queued, then ends the thread. Calls after it throw QueueFull.
    void stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

private:
    void loop() {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
                if (jobs_.empty()) return;
                job = std::move(jobs_.front());
                jobs_.pop_front();
            }
            job();
        }
    }

    std::size_t maxWaiting_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;  // last: started once everything it reads is made
};

}  // namespace hostsim::serve
