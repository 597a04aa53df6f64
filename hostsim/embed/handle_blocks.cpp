// Handle blocks: a master pointer and the block it points to, made and freed together.
#include "embed/handle_blocks.h"

#include <cstdlib>

namespace hostsim {

PF_Handle newHandleBlock(A_u_longlong size) {
    void* block = std::calloc(1, size ? size : 1);
    void** master = static_cast<void**>(std::malloc(sizeof(void*)));
    if (!block || !master) {
        std::free(block);
        std::free(master);
        return nullptr;
    }
    *master = block;
    return master;
}

void* handleBlock(PF_Handle handle) { return *static_cast<void**>(handle); }

void freeHandleBlock(PF_Handle handle) {
    std::free(handleBlock(handle));
    std::free(handle);
}

}  // namespace hostsim
