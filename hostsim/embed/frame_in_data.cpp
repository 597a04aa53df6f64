// The frame's part of in_data.
#include "embed/frame_in_data.h"

namespace hostsim {

// Writes only the members below; whatever else the caller put into in, such as its callbacks and
// suites, stays.
void describeFrame(PF_InData& in, const FrameShape& shape) {
    in.current_time = shape.time.currentTime;
    in.time_step = shape.time.timeStep;
    in.total_time = shape.time.totalTime;
    in.time_scale = shape.time.timeScale;
    in.width = shape.width;
    in.height = shape.height;
    // The whole layer, with right and bottom exclusive.
    in.extent_hint = PF_Rect{0, 0, shape.width, shape.height};
    in.downsample_x = shape.downsampleX;
    in.downsample_y = shape.downsampleY;
    in.pixel_aspect_ratio = PF_RationalScale{1, 1};
}

}  // namespace hostsim
