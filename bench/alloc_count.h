// Counting the heap allocations of a stretch of code in this process: calls and the peak of live bytes.
#pragma once

#include <cstddef>

namespace spanlet::bench {

struct AllocationTally {
    std::size_t calls = 0;      // malloc, calloc, realloc and the aligned kinds, from anyone
    std::size_t peakBytes = 0;  // most bytes live at once, over what was live at the start
};

// False where the allocator cannot be watched (not glibc, or under a sanitizer that owns malloc).
bool allocationsCountable();
void startCountingAllocations();
AllocationTally stopCountingAllocations();

}  // namespace spanlet::bench
