// The MLT document: profile, colour producer, the spanlet filter reading the project.
#include "export/mlt_export.h"

#include <numeric>
#include <sstream>

#include "support/error.h"
#include "support/markup_text.h"

namespace hostsim {

std::string mltDocument(const ExportRequest& r) {
    for (unsigned char c : r.project) {
        // XML 1.0 has no way to write these, not even as entities.
        if (c < 0x20 && c != '\t') throw Error("the project's path holds a control character, which an MLT document cannot carry");
    }
    const int frames = r.timeline.durationFrames;
    const int aspect = std::gcd(r.width, r.height);
    const std::string last = std::to_string(frames - 1);
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      << "<!-- Written by spanlet-host export: the spanlet frei0r filter draws every frame from the project. -->\n"
      << "<mlt LC_NUMERIC=\"C\" producer=\"main\">\n"
      << "  <profile description=\"spanlet " << r.width << "x" << r.height << "\" width=\"" << r.width << "\" height=\""
      << r.height << "\" progressive=\"1\" sample_aspect_num=\"1\" sample_aspect_den=\"1\" display_aspect_num=\""
      << r.width / aspect << "\" display_aspect_den=\"" << r.height / aspect << "\" frame_rate_num=\"" << r.timeline.rate.num
      << "\" frame_rate_den=\"" << r.timeline.rate.den << "\" colorspace=\"709\"/>\n"
      << "  <producer id=\"layer\" in=\"0\" out=\"" << last << "\">\n"
      << "    <property name=\"mlt_service\">colour</property>\n"
      << "    <property name=\"resource\">" << hexColorWithAlpha(r.layerColor) << "</property>\n"
      << "    <property name=\"length\">" << frames << "</property>\n"
      << "  </producer>\n"
      << "  <playlist id=\"main\">\n"
      << "    <entry producer=\"layer\" in=\"0\" out=\"" << last << "\"/>\n"
      // No "threads" property: with it melt would slice each frame between threads, and each
      // slice would be drawn as a frame of its own.
      << "    <filter id=\"spanlet\">\n"
      << "      <property name=\"mlt_service\">frei0r.spanlet</property>\n"
      << "      <property name=\"project\">" << markupEscaped(r.project) << "</property>\n"
      << "    </filter>\n"
      << "  </playlist>\n"
      << "</mlt>\n";
    return x.str();
}

}  // namespace hostsim
