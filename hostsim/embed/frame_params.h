// params[] for a command and the frame's scale: what every host hands the module with a frame.
#pragma once

#include <cstddef>
#include <vector>

#include "pf_effect.h"
#include "project/project.h"

namespace hostsim {

struct Downsample {
    A_long num = 1;
    A_u_long den = 1;
};

// ceil(size * N / D): a partly covered pixel still gets rendered.
int scaledSize(int size, Downsample ds);
// Layer pixels to the frame's 16.16 fixed point: pixels * N / D * 65536, rounded to nearest
// with halves away from zero. Throws Error when the result does not fit 32 bits.
PF_Fixed pointToFixed(double pixels, Downsample ds);

// A colour parameter's 8-bit value as the colour parameter suite hands it out: each channel / 255.
PF_PixelFloat floatColor(const PF_Pixel& c);

// params[] for one command: index 0 the input layer, then every registered control with the
// effect's value put into its definition, which carries the ranges the module last set and no
// change flag. Controls without a value in the effect take their defaults. Points are handed
// over at the frame's downsampling.
class ParamBlock {
public:
    ParamBlock(const std::vector<Control>& controls, const EffectInstance& effect, const PF_LayerDef& input,
               Downsample ds, int layerWidth, int layerHeight);
    ParamBlock(const ParamBlock&) = delete;
    ParamBlock& operator=(const ParamBlock&) = delete;
    PF_ParamDef** data() { return pointers_.data(); }
    PF_ParamDef& at(int index) { return defs_.at(index); }
    std::size_t size() const { return defs_.size(); }

private:
    std::vector<PF_ParamDef> defs_;
    std::vector<PF_ParamDef*> pointers_;
};

}  // namespace hostsim
