// The memory behind a host handle: the address of a host-owned pointer to the block, as the host's
// handles are. Both handle suites hand these out.
#pragma once

#include "pf_effect.h"

namespace hostsim {

// A zeroed block of size bytes (one for 0) behind a new handle; null when memory runs out.
PF_Handle newHandleBlock(A_u_longlong size);
// The block behind handle.
void* handleBlock(PF_Handle handle);
// Frees the block and the handle.
void freeHandleBlock(PF_Handle handle);

}  // namespace hostsim
