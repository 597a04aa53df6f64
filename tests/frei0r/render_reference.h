// What the frei0r plugin's frames are checked against: render's frames, from the substitute host
// with the real module, and projects made with spanlet-host as a user makes them.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "files/png_io.h"

namespace frei0r::test {

// What spanlet-host render draws for the project at frame in a frame of width x height (as
// render --size does), over layer (transparent when null): the project opened with the interface
// update and evaluated at frame, as render does both.
hostsim::Image renderReference(const std::string& project, int frame, int width, int height,
                               const hostsim::Image* layer = nullptr);

// spanlet-host new PATH with these options, then each command's words run on it (e.g. {"set",
// "Mode=Arc"}, {"key", "Trim Paths/End@0=0"}); fails the test on any error.
void makeProject(const std::string& path, const std::vector<std::string>& newOptions,
                 const std::vector<std::vector<std::string>>& commands);

// What body wrote on standard error.
std::string capturedStderr(const std::function<void()>& body);

}  // namespace frei0r::test
