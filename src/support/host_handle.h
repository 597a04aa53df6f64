// The one guard for what the host hands out and takes back: effect handles, streams, an open undo
// group, memory handles and their locks.
#pragma once

#include <type_traits>

#include "aegp_suites.h"
#include "pf_suites.h"
#include "support/status.h"

namespace spanlet {

// Owns one host object from the moment the host returned it with success. The clean-up function
// is given when ownership is taken, so it comes from a suite already acquired: a suite refused
// later in the command cannot strand the object. A clean-up that returns a code has it merged
// into the command's FirstError, so it counts only when nothing failed before; one that returns
// nothing (the memory handle suite's) needs no FirstError. Objects die in reverse order of
// declaration unless a command disposes them earlier with reset(), in the order its host
// expects (the call-log tests pin each command's order).
template <class Handle, class Result = PF_Err>
class HostHandle {
public:
    using Dispose = Result (*)(Handle);

    explicit HostHandle(FirstError& err) : err_(&err) {}
    HostHandle()
        requires std::is_void_v<Result>
    = default;
    ~HostHandle() { reset(); }
    HostHandle(const HostHandle&) = delete;
    HostHandle& operator=(const HostHandle&) = delete;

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
            if constexpr (std::is_void_v<Result>) {
                dispose_(handle);
            } else {
                err_->keep(fromHost(dispose_(handle)));
            }
        }
    }

    Handle get() const { return handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

private:
    FirstError* err_ = nullptr;
    Handle handle_ = nullptr;
    Dispose dispose_ = nullptr;
};

using EffectHandle = HostHandle<AEGP_EffectRefH>;
using StreamHandle = HostHandle<AEGP_StreamRefH>;

// An open undo group is held like a handle: the handle is the suite's own AEGP_EndUndoGroup,
// and disposing of it calls that function.
using UndoGroupEnd = PF_Err (*)(void);
using UndoGroup = HostHandle<UndoGroupEnd>;

inline PF_Err endUndoGroup(UndoGroupEnd end) { return end(); }

// A memory handle of the PF handle suite, and the lock on it; neither clean-up has a result.
using MemoryHandle = HostHandle<PF_Handle, void>;

}  // namespace spanlet

namespace spanlet {

// Runs one host call that hands out an object through its last argument. On success the guard
// takes the object, to be given back through dispose; a failure is passed on as it is.
template <class Handle, class Call>
Status obtain(HostHandle<Handle>& guard, typename HostHandle<Handle>::Dispose dispose, Call call) {
    Handle handle = nullptr;
    SPANLET_TRY(fromHost(call(&handle)));
    guard.adopt(handle, dispose);
    return kOk;
}

}  // namespace spanlet
