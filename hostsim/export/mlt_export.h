// The MLT document that renders a project through the frei0r plugin: what melt, Kdenlive and
// Shotcut open.
#pragma once

#include <string>

#include "export/export_request.h"

namespace hostsim {

// A profile of the project's size and rate; a colour producer (request.layerColor, or transparent)
// as long as the composition; the spanlet filter on it, taking every control and keyframe from
// the project. melt renders position p at time p / fps, which the plugin takes as frame
// start + p. Throws Error for a project path XML cannot carry (control characters).
std::string mltDocument(const ExportRequest& request);

}  // namespace hostsim
