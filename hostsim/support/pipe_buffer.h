// Larger pipe buffers for frame-sized writes.
#pragma once

#include <cstddef>

namespace hostsim {

// When fd is a pipe, raises its buffer towards wanted bytes, as far as Linux allows this process
// (/proc/sys/fs/pipe-max-size unless privileged); a pipe's default 64 KiB would take a frame of
// 8 MB in 128 turns of writer and reader. Never shrinks it; anything else is left as it is.
void enlargePipe(int fd, std::size_t wanted);

}  // namespace hostsim
