// The world transform suite: transfer_rect, with the behind mode composited for real (embed/behind_composite.h).
#include <string>

#include "embed/behind_composite.h"
#include "embed/world_fill.h"
#include "host/host_state.h"

namespace hostsim {

namespace {

PF_Err transferRect(PF_ProgPtr effect_ref, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect* src_rect,
                    const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                    const PF_MaskWorld* mask_world0, A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world) {
    PF_Err fault;
    HostState* host = enterCall("transfer_rect", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (fault) return fault;
    if (effect_ref != reinterpret_cast<PF_ProgPtr>(&host->effectMarker) || !comp_mode || !worldUsable(src_world) ||
        !worldUsable(dst_world)) {
        noteProblem(*host, "transfer_rect: bad effect_ref, compositing mode or world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    // Only what the module asks for is offered; anything else is refused rather than faked.
    if (comp_mode->xfer != PF_Xfer_BEHIND || mask_world0 || comp_mode->rgb_only) {
        noteProblem(*host, "transfer_rect: only PF_Xfer_BEHIND without mask and rgb_only is offered, got xfer " +
                               std::to_string(comp_mode->xfer));
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PF_Rect whole{0, 0, src_world->width, src_world->height};
    PF_Rect r = src_rect ? *src_rect : whole;
    compositeBehind(*src_world, r, comp_mode->opacity, dest_x, dest_y, *dst_world);
    return PF_Err_NONE;
}

const PF_WorldTransformSuite1 kWorldTransformSuite = {transferRect};

}  // namespace

const PF_WorldTransformSuite1* worldTransformSuiteTable() { return &kWorldTransformSuite; }

}  // namespace hostsim
