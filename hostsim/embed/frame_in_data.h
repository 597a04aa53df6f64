// What in_data says about the frame a command is sent for, the same from every host.
#pragma once

#include "pf_effect.h"
#include "project/comp_time.h"

namespace hostsim {

// The in_data version a current host reports; the module does not read it.
constexpr A_long kInDataVersion = (13 << 16) | 28;

struct FrameShape {
    // The layer as the command sees it: in_data width, height and extent_hint.
    int width = 1920;
    int height = 1080;
    PF_RationalScale downsampleX{1, 1};
    PF_RationalScale downsampleY{1, 1};
    InDataTime time;
};

// Sets in_data's times, size, extent hint, downsampling and square pixels from shape.
void describeFrame(PF_InData& in, const FrameShape& shape);

}  // namespace hostsim
