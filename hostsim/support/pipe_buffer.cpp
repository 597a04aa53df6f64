// F_SETPIPE_SZ as far as it goes.
#include "support/pipe_buffer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>

namespace hostsim {

void enlargePipe(int fd, std::size_t wanted) {
#ifdef F_SETPIPE_SZ
    struct stat st {};
    if (fstat(fd, &st) != 0 || !S_ISFIFO(st.st_mode)) return;
    const int now = fcntl(fd, F_GETPIPE_SZ);
    if (now < 0 || std::size_t(now) >= wanted) return;
    long most = 1 << 20;
    std::ifstream limit("/proc/sys/fs/pipe-max-size");
    limit >> most;
    // Above the limit only a privileged process may go; try the wish first, then the limit.
    const long wish = long(std::min<std::size_t>(wanted, 1u << 30));
    if (fcntl(fd, F_SETPIPE_SZ, wish) < 0 && most > now) fcntl(fd, F_SETPIPE_SZ, std::min(wish, most));
#else
    (void)fd;
    (void)wanted;
#endif
}

}  // namespace hostsim
