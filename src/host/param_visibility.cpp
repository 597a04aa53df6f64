// Visibility steps: an effect parameter stream from Stream Suite 7, its flag through Dynamic Stream Suite 2.
#include "host/param_visibility.h"

#include "host/plugin_id.h"

namespace spanlet {

void obtainParamStream(VisibilityHost& host, PF_ParamIndex index, StreamGuard& guard) {
    if (!host.err.ok()) return;
    const auto* streams = host.suites.get<AEGP_StreamSuite7>(kAEGPStreamSuite, kAEGPStreamSuiteVersion7);
    AEGP_StreamRefH stream = nullptr;
    const PF_Err result = streams->AEGP_GetNewEffectStreamByIndex(my_id, host.effect, index, &stream);
    host.err.keep(result);
    if (result == PF_Err_NONE) guard.adopt(stream, streams->AEGP_DisposeStream);
}

void setStreamHidden(VisibilityHost& host, const StreamGuard& guard, bool hide) {
    if (!host.err.ok()) return;
    const auto* dynamic =
        host.suites.get<AEGP_DynamicStreamSuite2>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2);
    host.err.keep(dynamic->AEGP_SetDynamicStreamFlag(guard.get(), AEGP_DynStreamFlag_HIDDEN, false, hide));
}

}  // namespace spanlet
