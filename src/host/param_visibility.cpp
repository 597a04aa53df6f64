// Visibility steps: an effect parameter stream from Stream Suite 7, its flag through Dynamic Stream Suite 2.
#include "host/param_visibility.h"

#include "host/plugin_id.h"

namespace spanlet {

// Obtains a control's stream, then sets its hidden flag, as two separate calls: the guard filled
// by the first must still hold the stream when the second runs.
Status obtainParamStream(const VisibilityStep& step, PF_ParamIndex index, StreamHandle& guard) {
    const AEGP_StreamSuite7* streams = nullptr;
    SPANLET_TRY(step.suites.get(kAEGPStreamSuite, kAEGPStreamSuiteVersion7, streams));
    return obtain(guard, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewEffectStreamByIndex(my_id, step.effect, index, out);
    });
}

Status setStreamHidden(const VisibilityStep& step, const StreamHandle& guard, bool hide) {
    const AEGP_DynamicStreamSuite2* dynamic = nullptr;
    SPANLET_TRY(step.suites.get(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2, dynamic));
    // The two booleans are easy to swap: false is the undoable argument, and hide is the flag's
    // new value, so true hides.
    return fromHost(dynamic->AEGP_SetDynamicStreamFlag(guard.get(), AEGP_DynStreamFlag_HIDDEN, false, hide));
}

}  // namespace spanlet
