// Makes allocations made for the module fail on demand: the proof that running out of memory ends a command with 512.
#pragma once

#include <cstddef>
#include <string>

namespace sweep {

// Counted while armed: operator new called from the module (directly or through the C++
// runtime, e.g. std::string), and malloc, calloc and realloc called from cairo or pixman. The
// host's own allocations during a command never count and never fail.
struct AllocationCount {
    std::size_t moduleNew = 0;      // operator new on the module's behalf
    std::size_t drawingMalloc = 0;  // malloc family inside cairo and pixman
    std::size_t largestNew = 0;     // bytes of the module's largest single operator new
    const void* failedCaller = nullptr;  // where the request that was made to fail came from
    bool failedInDrawing = false;        // ... it was cairo's or pixman's
    bool failedWhileStroking = false;    // ... inside the module's cairo_stroke call
    std::size_t total() const { return moduleNew + drawingMalloc; }
};

// Finds the module (by file name, e.g. "Spanlet.so"), the C++ runtime, cairo and pixman among
// the loaded objects; call after the module is loaded. False when the module is not mapped.
bool watchModule(const std::string& fileName);

// From now on the allocations above are counted, and the failAt-th of them (1-based, in the
// order they happen) fails: operator new throws std::bad_alloc, malloc and its kin return null,
// as they do when memory runs out. 0 lets every one through.
void armAllocations(std::size_t failAt);
// Stops counting and failing; returns what was counted since the arm.
AllocationCount disarmAllocations();

// While armed, every request of cairo or pixman larger than this fails as well, as on a machine
// without that much memory; 0 sets no limit.
void limitDrawingAllocations(std::size_t largest);

// "libcairo.so.2 (cairo_stroke+0x1c)" for an address, for failure messages.
std::string describeAddress(const void* address);

// Armed for one scope.
class AllocationFaults {
public:
    explicit AllocationFaults(std::size_t failAt, std::size_t drawingLimit = 0) {
        limitDrawingAllocations(drawingLimit);
        armAllocations(failAt);
    }
    ~AllocationFaults() { disarmAllocations(); }
    AllocationFaults(const AllocationFaults&) = delete;
    AllocationFaults& operator=(const AllocationFaults&) = delete;
    AllocationCount finish() { return disarmAllocations(); }
};

}  // namespace sweep
