// RAII owners of what the AEGP suites hand out: effect handles, streams and an open undo group.
#pragma once

#include "aegp_suites.h"
#include "host/errors.h"

namespace spanlet {

// Each guard is given the host's clean-up function when it takes ownership, so that function
// comes from a suite already acquired: a suite refused later in the command throws, and the
// unwinding guard can still clean up. A clean-up result is merged into the command's error
// code (it counts only if no earlier error was kept); that merge never throws, so a guard may
// run while an exception unwinds.
template <class Handle>
class HostHandleGuard {
public:
    using Dispose = PF_Err (*)(Handle);

    explicit HostHandleGuard(FirstError& err) : err_(err) {}
    ~HostHandleGuard() { reset(); }
    HostHandleGuard(const HostHandleGuard&) = delete;
    HostHandleGuard& operator=(const HostHandleGuard&) = delete;

    // Takes a handle the host returned with success; a null handle means nothing was obtained.
    void adopt(Handle handle, Dispose dispose) {
        reset();
        if (handle && dispose) {
            handle_ = handle;
            dispose_ = dispose;
        }
    }

    // Disposes now, if anything is held; later calls and the destructor do nothing.
    void reset() {
        if (handle_) {
            const Handle handle = handle_;
            handle_ = nullptr;
            err_.keep(dispose_(handle));
        }
    }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    FirstError& err_;
    Handle handle_ = nullptr;
    Dispose dispose_ = nullptr;
};

using EffectGuard = HostHandleGuard<AEGP_EffectRefH>;
using StreamGuard = HostHandleGuard<AEGP_StreamRefH>;

// Closes an undo group that was opened successfully, on every path.
class UndoGroupGuard {
public:
    using End = PF_Err (*)(void);

    explicit UndoGroupGuard(FirstError& err) : err_(err) {}
    ~UndoGroupGuard() { close(); }
    UndoGroupGuard(const UndoGroupGuard&) = delete;
    UndoGroupGuard& operator=(const UndoGroupGuard&) = delete;

    void opened(End end) { end_ = end; }

    void close() {
        if (end_) {
            const End end = end_;
            end_ = nullptr;
            err_.keep(end());
        }
    }

    bool isOpen() const { return end_ != nullptr; }

private:
    FirstError& err_;
    End end_ = nullptr;
};

}  // namespace spanlet
