// The module called in-process by a host of its own (the frei0r plugin): the commands it needs for
// drawing, answered without a call log. Every call reaches its state through effect_ref alone, so
// calls on several threads at once share nothing but what set-up wrote.
#pragma once

#include <string>
#include <vector>

#include "embed/frame_in_data.h"
#include "pf_effect.h"
#include "project/controls.h"
#include "support/pixel_rows.h"

namespace hostsim {

class InProcessModule {
public:
    // Global set-up, then parameter set-up, as a host does once after loading. Throws Error naming
    // the command and its error code, or a broken parameter registration.
    explicit InProcessModule(PF_EntryPointFunc entry);

    // Registered controls in registration order, with their paths: controls()[i].index == i + 1.
    const std::vector<Control>& controls() const { return controls_; }

    // One command about a frame: PF_Cmd_UPDATE_PARAMS_UI or PF_Cmd_RENDER with params[] (params[0]
    // the input layer, whose pixels are in inputOrder) and, for a render, the output world. The
    // suites offered are those the module's drawing and interface update ask for; the interface
    // update's visibility changes are taken and dropped, since nothing here shows controls.
    // Returns the module's result; never throws.
    PF_Err run(PF_Cmd cmd, const FrameShape& frame, PF_ParamDef** params, PF_LayerDef* output,
               PixelOrder inputOrder) const;

private:
    PF_EntryPointFunc entry_;
    std::vector<Control> controls_;
};

}  // namespace hostsim
