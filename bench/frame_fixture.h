// One benchmark row set up once: the host's worlds and params[], the frame's path and its baselines.
#pragma once

#include <cairo.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alloc_count.h"
#include "geometry/curve_record.h"
#include "geometry/path_record.h"
#include "host/host.h"
#include "render/pixel_transfer.h"
#include "render/frame_render.h"
#include "workloads.h"

namespace spanlet::bench {

// An 8-bit world as a host hands it over, kept for the row's lifetime as a host recycles its buffers.
struct HostWorld {
    std::vector<std::uint8_t> bytes;
    PF_LayerDef def{};
};

// What the stroke baseline paints, read from the frame's own record so that downsampling, widths
// and colours are the ones the module uses.
struct StrokeStyle {
    double lineWidth = 0;
    int capStyle = 0;
    double red = 0, green = 0, blue = 0, alpha = 1;
    bool outer = false;
    double outerWidth = 0;
    double outerRed = 0, outerGreen = 0, outerBlue = 0, outerAlpha = 1;
    bool dashes = false;
    double dash[2] = {0, 0}, dashOffset = 0;
    double outerDash[2] = {0, 0}, outerDashOffset = 0;
    bool radial = false;
    bool linear = false;
    double from[2] = {0, 0}, to[2] = {0, 0}, radius = 0;
    double stops[2][4] = {};  // r, g, b, a at offsets 0 and 1
};

// Fills a value-initialised record from params as the render does and builds the frame's paths.
PathRecord buildFramePaths(myParams& record, PF_ParamDef* const params[], PF_RationalScale downsample);

class FrameFixture {
public:
    // Throws hostsim::Error when the project or the first render fails.
    FrameFixture(hostsim::Host& host, const Row& row);
    ~FrameFixture();
    FrameFixture(const FrameFixture&) = delete;
    FrameFixture& operator=(const FrameFixture&) = delete;

    // Each runs its part once and returns its time in milliseconds.
    double render();          // the module's render command through the host (entry point alone)
    double strokeBaseline();  // surface made, the frame's path stroked by plain cairo, surface freed
    double memoryBaseline();  // memcpy of one frame
    double memset();          // memset of one frame: what a host's fill of the output costs at best
    // The module's own pixel work on the baseline's picture, the way it does it for this output:
    // in place, cairo's clear of the output and the conversion of the drawn box where it lies;
    // otherwise the walk from a surface of cairo's own into the output (whose clear comes with the
    // surface, as in the stroke baseline).
    double walk();
    double copyWalk();  // the walk from a surface of cairo's own, whatever the layout

    bool inPlace() const { return inPlace_; }
    // Of one render command, counted once at set-up; empty where allocations cannot be counted.
    const AllocationTally& allocations() const { return allocations_; }
    // The same of one stroke baseline.
    const AllocationTally& baselineAllocations() const { return baselineAllocations_; }

    int width() const { return width_; }
    int height() const { return height_; }
    int subpaths() const { return subpaths_; }
    // Empty when the module's frame and the walk of the baseline's picture have the same bytes;
    // otherwise what differed. Compositing puts the layer behind, so that row is not compared.
    const std::string& pictureMismatch() const { return mismatch_; }

private:
    void paintBaseline(cairo_surface_t* surface) const;

    hostsim::Host& host_;
    Row row_;
    int width_ = 0, height_ = 0;
    HostWorld input_, output_;
    int rowbytes_ = 0;
    bool inPlace_ = false;
    std::unique_ptr<hostsim::ParamBlock> params_;
    hostsim::CommandOptions options_;
    myParams record_{};           // the frame's settled record
    PathRecord paths_;            // its paths, replayed unstroked into pathContext_
    cairo_t* pathContext_ = nullptr;
    cairo_surface_t* pathSurface_ = nullptr;
    cairo_path_t* path_ = nullptr;
    StrokeStyle style_;
    cairo_surface_t* picture_ = nullptr;  // the baseline's stroke, the walk's source
    std::vector<std::uint8_t> walkOut_;   // in the output's layout
    std::vector<std::uint8_t> copyOut_;   // in the output's layout
    cairo_surface_t* walkSurface_ = nullptr;  // on walkOut_, when the module draws in place
    int subpaths_ = 0;
    std::string mismatch_;
    AllocationTally allocations_;
    AllocationTally baselineAllocations_;
};

}  // namespace spanlet::bench
