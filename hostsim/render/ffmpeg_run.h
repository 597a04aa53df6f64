// One run of Debian's ffmpeg program: started with its arguments and descriptors, fed raw frames
// through a pipe when it reads any, its messages kept to say why it failed.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "support/spawn.h"

namespace hostsim {

// ffmpeg's full path from PATH; throws Error naming the package (and what needs it) when it is not
// installed.
std::string requireFfmpeg(const std::string& what);

// A running ffmpeg. Every end but a good wait() (an error, a stop, the destructor) stops it.
class FfmpegRun {
public:
    // args: what follows the program's name. fds: what the child gets besides standard input (a
    // pipe from us when input is set, else nothing), output (nothing) and error (kept here).
    // shown: the file named in messages. Throws Error when ffmpeg cannot start.
    FfmpegRun(const std::string& program, std::vector<std::string> args, std::vector<ChildFd> fds, bool input,
              std::size_t frameBytes, const std::string& shown);
    ~FfmpegRun();
    FfmpegRun(const FfmpegRun&) = delete;
    FfmpegRun& operator=(const FfmpegRun&) = delete;

    // Throws Error with ffmpeg's last lines when it has stopped taking frames, Stopped on a stop.
    void write(const std::uint8_t* data, std::size_t size);
    // Closes its input and waits for its end; throws Error with its last lines and exit status
    // when it failed, Stopped when a stop came first.
    void wait();

private:
    void stop();
    std::string failure(int status);
    std::string shown_;
    pid_t pid_ = -1;
    int input_ = -1;
    int log_ = -1;
};

}  // namespace hostsim
