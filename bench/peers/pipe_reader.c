/* The reading end of the raw-stream comparisons: takes standard input through a pipe of 1 MiB
 * (what an unprivileged reader may ask for) in reads of 1 MiB, and prints the bytes it got. */
#define _GNU_SOURCE
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

int main(void) {
    fcntl(0, F_SETPIPE_SZ, 1 << 20);
    const size_t size = 1 << 20;
    char* buffer = malloc(size);
    unsigned long long total = 0;
    for (;;) {
        const ssize_t n = read(0, buffer, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return perror("read"), 1;
        if (n == 0) break;
        total += (unsigned long long)n;
    }
    printf("%llu\n", total);
    free(buffer);
    return 0;
}
