// The commands the module answers, each as the fault sweep sends it.
#pragma once

#include <string>
#include <vector>

#include "host/host.h"
#include "render/frame_render.h"
#include "sweep.h"

namespace sweep {

// About in both hosts, global and parameter set-up, renders in each Mode with everything on, the
// interface update in each Mode, and the change of each supervised control, both buttons included.
std::vector<Command> sweptCommands();

// The command's name as a test name: "render Arc with everything on" -> "RenderArcWithEverythingOn".
std::string testName(const std::string& commandName);

// A started host for one run; the module stays mapped, so this is cheap.
hostsim::Host& freshHost();

// A small frame of the default project with these assignments ("Style/Mode=Arc"), rendered with
// the plan; the frame's rows have this much padding, and the input layer a pattern.
Outcome renderProject(const std::vector<std::string>& assignments, const hostsim::FaultPlan& plan,
                      std::size_t rowPadding = 12);

// Everything a frame can have switched on, for the given Mode.
std::vector<std::string> everythingOn(const std::string& mode, const std::string& gradientType);

}  // namespace sweep
