// The world transform suite: transfer_rect, with the behind mode composited for real (embed/behind_composite.h).
#include <string>

#include "embed/behind_composite.h"
#include "host/host_state.h"

namespace hostsim {

namespace {

// Offers transfer_rect through a one-entry suite table: the call is logged, may be made to fail
// before anything is composited, and is otherwise checked for its effect_ref and handed to
// transferBehind. Quality, mode flags and field are accepted but have no influence on the result.
PF_Err transferRect(PF_ProgPtr effect_ref, PF_Quality, PF_ModeFlags, PF_Field, const PF_Rect* src_rect,
                    const PF_EffectWorld* src_world, const PF_CompositeMode* comp_mode,
                    const PF_MaskWorld* mask_world0, A_long dest_x, A_long dest_y, PF_EffectWorld* dst_world) {
    PF_Err fault;
    HostState* host = enterCall("transfer_rect", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (fault) return fault;
    if (effect_ref != reinterpret_cast<PF_ProgPtr>(&host->effectMarker)) {
        noteProblem(*host, "transfer_rect: bad effect_ref, compositing mode or world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    std::string problem;
    const PF_Err err = transferBehind(src_rect, src_world, PixelOrder::Argb, comp_mode, mask_world0, dest_x, dest_y,
                                      dst_world, &problem);
    // The explanation goes into the host's notes, while the module gets only the error code.
    if (err) noteProblem(*host, problem);
    return err;
}

const PF_WorldTransformSuite1 kWorldTransformSuite = {transferRect};

}  // namespace

// The table is a constant with static lifetime, so the pointer stays valid between commands.
const PF_WorldTransformSuite1* worldTransformSuiteTable() { return &kWorldTransformSuite; }

}  // namespace hostsim
