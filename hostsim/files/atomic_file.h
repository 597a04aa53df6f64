// Writing a file so that nothing the user had is lost or replaced by accident: the file layer.
#pragma once

#include <cstdio>
#include <functional>
#include <string>

namespace hostsim {

// Writes what write puts into the stream to path, doing what path is:
//  - a regular file (reached through any symlinks, which stay links) or nothing yet: the content
//    goes to an unnamed temporary file beside the real path (or a named one the next command
//    removes when its owner is gone), is flushed to disk and renamed over the file, which keeps its
//    mode and owner; readers see the old file or the new one, never a mix;
//  - a regular file with more than one hard link, or one whose owner a replacement could not keep:
//    written in place, so every name keeps seeing it; the new content is complete and its space
//    reserved before the file is touched;
//  - a FIFO, a character device, "-" or this process's standard output (/dev/stdout): written
//    through as a stream, nothing created, renamed or removed;
//  - a directory, block device, socket or read-only file (no write permission for anyone, or not
//    for this process): refused.
// Any failure throws Error naming path and giving the system's reason ("No space left on device",
// the folder that is not writable); the target is then as it was (a stream keeps what it got) and
// no temporary file is left.
void writeFileSafely(const std::string& path, const std::function<void(std::FILE*)>& write);
void writeTextFileSafely(const std::string& path, const std::string& text);

// Creates path holding what write puts in it only when nothing is at path: returns false, writing
// nothing, when something is (two racing creators: exactly one gets true). The file appears whole
// or not at all. A symlink to nothing counts as something. Throws Error as writeFileSafely does.
bool createFileExclusively(const std::string& path, const std::function<void(std::FILE*)>& write);

// Whether a and b are the same file (device and inode, links followed); false when either is missing.
bool sameFile(const std::string& a, const std::string& b);
// Whether writing to path goes to this process's standard output: "-", /dev/stdout or the very
// file standard output is; a caller then keeps its own messages off it.
bool writesToStandardOutput(const std::string& path);

// Removes every named temporary file a write holds: what a signal that ends the process at once
// runs first (installStopSignals takes it). Async-signal-safe.
void removePendingTemporaries() noexcept;

// Tests switch off unnamed temporary files to run the named fallback taken where the file system
// has no O_TMPFILE.
void useUnnamedTemporaries(bool use);

}  // namespace hostsim
