// Per-command cache of host suites: acquired by name and version on first use, all released at the end.
#pragma once

#include <array>
#include <cstddef>
#include <cstring>

#include "pf_suites.h"
#include "support/status.h"

namespace spanlet {

class SuiteCache {
public:
    // A null basic suite is allowed here; every get() then fails with 516.
    explicit SuiteCache(SPBasicSuite* basic) : basic_(basic) {}
    ~SuiteCache() { releaseAll(); }
    SuiteCache(const SuiteCache&) = delete;
    SuiteCache& operator=(const SuiteCache&) = delete;

    // The suite under this name and version into out; 516 when the basic suite is missing or
    // the host refuses (out is then left alone). Each name-and-version pair is its own entry.
    template <class Suite>
    Status get(const char* name, A_long version, const Suite*& out) {
        const void* suite = nullptr;
        SPANLET_TRY(acquire(name, version, suite));
        out = static_cast<const Suite*>(suite);
        return kOk;
    }

    // True once a get() of this cache has failed.
    bool refusedAny() const { return refused_; }

    // Releases every suite acquired so far, newest first.
    void releaseAll() {
        while (count_ > 0) {
            --count_;
            if (basic_ && basic_->ReleaseSuite) {
                basic_->ReleaseSuite(entries_[count_].name, entries_[count_].version);
            }
        }
    }

private:
    struct Entry {
        const char* name;
        A_long version;
        const void* suite;
    };

    Status acquire(const char* name, A_long version, const void*& out) {
        for (std::size_t i = 0; i < count_; ++i) {
            if (entries_[i].version == version && std::strcmp(entries_[i].name, name) == 0) {
                out = entries_[i].suite;
                return kOk;
            }
        }
        if (!basic_ || !basic_->AcquireSuite || count_ == entries_.size()) return refuse();
        const void* suite = nullptr;
        if (basic_->AcquireSuite(name, version, &suite) != kSPNoError) return refuse();
        if (!suite) {
            // Granted but unusable: the host still counts it as acquired.
            if (basic_->ReleaseSuite) basic_->ReleaseSuite(name, version);
            return refuse();
        }
        entries_[count_++] = Entry{name, version, suite};
        out = suite;
        return kOk;
    }

    Status refuse() {
        refused_ = true;
        return hostFailure(PF_Err_BAD_CALLBACK_PARAM);
    }

    SPBasicSuite* basic_;
    bool refused_ = false;
    // More than the distinct suites any one command asks for (the Create Nulls button asks for
    // the most); a fixed table keeps acquisition allocation-free.
    std::array<Entry, 16> entries_{};
    std::size_t count_ = 0;
};

}  // namespace spanlet
