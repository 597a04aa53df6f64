// The ffmpeg command that renders a project through the frei0r plugin, frame for frame what
// render writes.
#pragma once

#include <string>
#include <vector>

#include "export/export_request.h"

namespace hostsim {

// ffmpeg's arguments after its name: a colour source of the project's size and rate, the filter
// chain, and the output: a .png frame pattern (render's [####] or %04d, numbered from the first
// frame), one .png for a one-frame project, "-" for a raw RGBA stream on standard output, or a
// video (.mp4, .mov, .webm, .gif, encoded as render encodes them). Throws Error for any other
// output, naming what is taken.
std::vector<std::string> ffmpegExportArguments(const ExportRequest& request);

// The one shell line: FREI0R_PATH=... ffmpeg ..., every word quoted where the shell would read
// anything into it.
std::string ffmpegExportLine(const ExportRequest& request);

// The chain through the plugin, on frames of the project's size and rate. ffmpeg's frei0r filter
// passes the time in milliseconds of the frame's time base: a time base of 1/(1000 * fps) makes
// that seconds. It also repacks rows that are padded in memory, and then passes no time at all,
// so the width goes to a multiple of 64 before the filter and back after.
std::string frei0rFilterChain(const ExportRequest& request);

// text quoted for one level of ffmpeg's option and filter-graph parsing, where ' ends a quote
// and \ escapes only outside one: 'a'\''b'; a word that reads the same unquoted stays as it is.
std::string ffmpegQuoted(const std::string& text);

}  // namespace hostsim
