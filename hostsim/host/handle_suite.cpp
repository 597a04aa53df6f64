// The handle suite: memory blocks the module borrows, tracked so leaks and misuse show.
#include "embed/handle_blocks.h"
#include "host/host_state.h"

namespace hostsim {

namespace {

// Larger requests fail as a host out of memory would, instead of exhausting the test machine.
constexpr A_u_longlong kMaxHandleSize = A_u_longlong(1) << 30;

// A handle is the address of a host-owned pointer to the block (embed/handle_blocks.h).
PF_Handle newHandle(A_u_longlong size) {
    PF_Err fault;
    HostState* host = enterCall("host_new_handle", &fault, std::to_string(size));
    if (!host || fault || size > kMaxHandleSize) return nullptr;
    PF_Handle handle = newHandleBlock(size);
    if (handle) host->handles[handle] = HandleInfo{handleBlock(handle), size, 0};
    return handle;
}

HandleInfo* known(HostState& host, PF_Handle handle, const char* what) {
    auto it = host.handles.find(handle);
    if (it == host.handles.end()) {
        noteProblem(host, std::string(what) + " of a handle the host never made or already disposed of");
        return nullptr;
    }
    return &it->second;
}

void* lockHandle(PF_Handle handle) {
    PF_Err fault;
    HostState* host = enterCall("host_lock_handle", &fault);
    if (!host || fault) return nullptr;
    HandleInfo* info = known(*host, handle, "host_lock_handle");
    if (!info) return nullptr;
    ++info->locks;
    return info->block;
}

void unlockHandle(PF_Handle handle) {
    PF_Err fault;
    HostState* host = enterCall("host_unlock_handle", &fault);
    if (!host) return;
    HandleInfo* info = known(*host, handle, "host_unlock_handle");
    if (!info) return;
    if (info->locks == 0) {
        noteProblem(*host, "host_unlock_handle of a handle that is not locked");
        return;
    }
    --info->locks;
}

void disposeHandle(PF_Handle handle) {
    PF_Err fault;
    HostState* host = enterCall("host_dispose_handle", &fault);
    if (!host) return;
    HandleInfo* info = known(*host, handle, "host_dispose_handle");
    if (!info) return;
    host->handles.erase(handle);
    freeHandleBlock(handle);
}

const PF_HandleSuite2 kHandleSuite = {newHandle, lockHandle, unlockHandle, disposeHandle};

}  // namespace

const PF_HandleSuite2* handleSuiteTable() { return &kHandleSuite; }

void freeAllHandles(HostState& host) {
    for (auto& [handle, info] : host.handles) freeHandleBlock(handle);
    host.handles.clear();
}

}  // namespace hostsim
