// params[] from the effect's values, and the frame's scale.
#include "embed/frame_params.h"

#include <cmath>
#include <cstdint>

#include "support/error.h"

namespace hostsim {

int scaledSize(int size, Downsample ds) {
    long long scaled = (static_cast<long long>(size) * ds.num + ds.den - 1) / ds.den;
    return static_cast<int>(scaled);
}

PF_Fixed pointToFixed(double pixels, Downsample ds) {
    double fixed = std::round(pixels * 65536.0 * ds.num / ds.den);
    if (!(fixed >= INT32_MIN && fixed <= INT32_MAX)) {
        throw Error("point coordinate " + formatNumber(pixels) + " does not fit 16.16 fixed point");
    }
    return static_cast<PF_Fixed>(fixed);
}

PF_PixelFloat floatColor(const PF_Pixel& c) {
    return PF_PixelFloat{c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
}

ParamBlock::ParamBlock(const std::vector<Control>& controls, const EffectInstance& effect, const PF_LayerDef& input,
                       Downsample ds, int layerWidth, int layerHeight) {
    defs_.resize(controls.size() + 1);
    defs_[0].param_type = PF_Param_LAYER;
    defs_[0].u.ld = input;
    for (std::size_t i = 0; i < controls.size(); ++i) {
        const Control& c = controls[i];
        PF_ParamDef& d = defs_[i + 1];
        // The definition as the control is now (ranges the module set), with no change flag:
        // at set-up uu held the disk id, but a command's handler reads and writes change_flags.
        d = currentControl(c, effect).def;
        d.uu.change_flags = PF_ChangeFlag_NONE;
        auto it = effect.values.find(c.id);
        ControlValue v = it != effect.values.end() ? it->second : defaultValue(c, layerWidth, layerHeight);
        switch (c.type) {
            case ControlType::Float: d.u.fs_d.value = v.number; break;
            case ControlType::Popup: d.u.pd.value = v.integer; break;
            case ControlType::Checkbox: d.u.bd.value = v.integer; break;
            case ControlType::Color: d.u.cd.value = v.color; break;
            case ControlType::Point:
                d.u.td.x_value = pointToFixed(v.point.x, ds);
                d.u.td.y_value = pointToFixed(v.point.y, ds);
                break;
            default: break;
        }
    }
    for (PF_ParamDef& d : defs_) pointers_.push_back(&d);
}

}  // namespace hostsim
