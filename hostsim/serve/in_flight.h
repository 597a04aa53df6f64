// The requests being answered, so that stopping lets each one finish: the server stops writing
// bodies once it is stopped, and a change saved whose answer is cut off looks to its client like a
// change that failed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace hostsim::serve {

class InFlight {
public:
    // A request begins; false once closing, when it must be refused instead.
    bool begin() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (closing_) return false;
        ++count_;
        return true;
    }

    // Its answer is written (or could not be).
    void end() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (count_ > 0 && --count_ == 0) drained_.notify_all();
    }

    // Refuses every later begin, and waits until the requests begun have ended, or patience runs
    // out (a client that never reads its answer holds nobody up for long). True: all ended.
    bool close(std::chrono::milliseconds patience) {
        std::unique_lock<std::mutex> lock(mutex_);
        closing_ = true;
        return drained_.wait_for(lock, patience, [this] { return count_ == 0; });
    }

private:
    std::mutex mutex_;
    std::condition_variable drained_;
    int count_ = 0;
    bool closing_ = false;
};

}  // namespace hostsim::serve
