// Per-command cache of host suites: acquired by name and version on first use, all released at the end.
#pragma once

#include <array>
#include <cstring>

#include "errors.h"
#include "pf_suites.h"

namespace spanlet {

class SuiteCache {
public:
    // A null basic suite is allowed here; the first get() then raises 516.
    explicit SuiteCache(SPBasicSuite* basic) : basic_(basic) {}
    ~SuiteCache() { releaseAll(); }
    SuiteCache(const SuiteCache&) = delete;
    SuiteCache& operator=(const SuiteCache&) = delete;

    // The suite under this name and version; throws HostError{516} when the basic suite is
    // missing or the host refuses. Each name-and-version pair is its own entry.
    template <class Suite>
    const Suite* get(const char* name, A_long version) {
        return static_cast<const Suite*>(acquire(name, version));
    }

    bool hasBasic() const { return basic_ != nullptr; }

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

    const void* acquire(const char* name, A_long version) {
        for (size_t i = 0; i < count_; ++i) {
            if (entries_[i].version == version && std::strcmp(entries_[i].name, name) == 0) {
                return entries_[i].suite;
            }
        }
        if (!basic_ || !basic_->AcquireSuite || count_ == entries_.size()) {
            throw HostError{PF_Err_BAD_CALLBACK_PARAM};
        }
        const void* suite = nullptr;
        if (basic_->AcquireSuite(name, version, &suite) != kSPNoError) throw HostError{PF_Err_BAD_CALLBACK_PARAM};
        if (!suite) {
            // Granted but unusable: the host still counts it as acquired.
            if (basic_->ReleaseSuite) basic_->ReleaseSuite(name, version);
            throw HostError{PF_Err_BAD_CALLBACK_PARAM};
        }
        entries_[count_++] = Entry{name, version, suite};
        return suite;
    }

    SPBasicSuite* basic_;
    // The module uses 14 distinct suites; a fixed table keeps acquisition allocation-free.
    std::array<Entry, 16> entries_{};
    size_t count_ = 0;
};

}  // namespace spanlet
