// This process's own command line: remembered from main, shown in the command that resumes a
// stopped render, and run again when a large frame is worth glibc's malloc on huge pages.
#pragma once

#include <string>
#include <vector>

namespace hostsim {

// main's argv, kept for what follows.
void rememberArguments(char** argv);
std::vector<std::string> rememberedArguments();
// The running program's absolute path (what the farm's tasks run). Throws Error without /proc.
std::string selfPath();
// Starts this process again with glibc's malloc on transparent huge pages, once, where a frame of
// framePixels (-1: not known yet) is worth it; returns where it is not, or cannot be done.
void useHugePagesForMalloc(long long framePixels);

}  // namespace hostsim
