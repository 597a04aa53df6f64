// Create Nulls: names from the layer and the effect, two nulls, two expressions, two positions.
#include "host/create_nulls.h"

#include <array>
#include <string>
#include <vector>

#include "geometry/param_index.h"
#include "host/aegp_guards.h"
#include "host/null_names.h"
#include "host/param_rules.h"
#include "host/plugin_id.h"

namespace spanlet {
namespace {

constexpr char undoGroupZ[] = "Tie Nulls";

// The streams the button obtains, disposed in this order once the undo group is closed.
struct TieStreams {
    explicit TieStreams(FirstError& err)
        : startPosition(err), endPosition(err), start(err), end(err), effect(err) {}
    ~TieStreams() {
        startPosition.reset();
        endPosition.reset();
        start.reset();
        end.reset();
        effect.reset();
    }
    TieStreams(const TieStreams&) = delete;
    TieStreams& operator=(const TieStreams&) = delete;

    StreamGuard startPosition;
    StreamGuard endPosition;
    StreamGuard start;
    StreamGuard end;
    StreamGuard effect;  // the effect instance's own stream group, read for its name
};

// Runs one host call that hands out a stream, while err is clear; the guard takes the stream
// only when the call succeeded, and disposes it through the Stream Suite 9 the button holds.
// That suite is acquired by the first step, so it is there whenever err is still clear.
template <class Call>
void obtainStream(FirstError& err, const AEGP_StreamSuite9* streams, StreamGuard& guard, Call call) {
    if (!err.ok()) return;
    AEGP_StreamRefH stream = nullptr;
    const PF_Err result = call(&stream);
    err.keep(result);
    if (result == PF_Err_NONE) guard.adopt(stream, streams->AEGP_DisposeStream);
}

void setPosition(const AEGP_StreamSuite9* streams, AEGP_StreamRefH position, A_FloatPoint point,
                 FirstError& err) {
    if (!err.ok()) return;
    AEGP_StreamValue2 value{};
    value.streamH = position;
    value.val.three_d = AEGP_ThreeDVal{point.x, point.y, 0.0};
    err.keep(streams->AEGP_SetStreamValue(my_id, position, &value));
}

}  // namespace

void createNulls(SuiteCache& suites, const PF_InData& in_data, PF_ParamDef* const params[],
                 AEGP_EffectRefH effect, FirstError& err) {
    const PF_ParamDef& startParam = requireParam(params, kParamStart);
    const PF_ParamDef& endParam = requireParam(params, kParamEnd);

    TieStreams tie(err);
    // Declared after the streams, so on an unwinding path too the group closes before they go.
    UndoGroupGuard undo(err);

    // Each suite is acquired before anything it must clean up exists: if the host refuses a
    // suite, the guards can still dispose and close with suites already in hand.
    const AEGP_StreamSuite9* streams = nullptr;
    if (err.ok()) streams = suites.get<AEGP_StreamSuite9>(kAEGPStreamSuite, kAEGPStreamSuiteVersion9);
    obtainStream(err, streams, tie.start, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewEffectStreamByIndex(my_id, effect, kParamStart, out);
    });
    obtainStream(err, streams, tie.end, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewEffectStreamByIndex(my_id, effect, kParamEnd, out);
    });

    AEGP_LayerH layer = nullptr;
    if (err.ok()) {
        const auto* pfInterface =
            suites.get<AEGP_PFInterfaceSuite1>(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1);
        err.keep(pfInterface->AEGP_GetEffectLayer(in_data.effect_ref, &layer));
    }
    AEGP_CompH comp = nullptr;
    if (err.ok()) {
        const auto* layers = suites.get<AEGP_LayerSuite13>(kAEGPLayerSuite, kAEGPLayerSuiteVersion13);
        err.keep(layers->AEGP_GetLayerParentComp(layer, &comp));
    }

    std::string layerName;
    std::string sourceName;
    if (err.ok()) {
        const auto* layers = suites.get<AEGP_LayerSuite11>(kAEGPLayerSuite, kAEGPLayerSuiteVersion11);
        std::array<A_char, AEGP_MAX_LAYER_NAME_SIZE> layerBuffer{};
        std::array<A_char, AEGP_MAX_ITEM_NAME_SIZE> sourceBuffer{};
        const PF_Err result = layers->AEGP_GetLayerName(layer, layerBuffer.data(), sourceBuffer.data());
        err.keep(result);
        // Texts of a failed query stay empty: the buffers may hold anything then.
        if (result == PF_Err_NONE) {
            layerName = textFromHostBuffer(layerBuffer.data(), layerBuffer.size());
            sourceName = textFromHostBuffer(sourceBuffer.data(), sourceBuffer.size());
        }
    }

    if (err.ok()) {
        const auto* dynamic =
            suites.get<AEGP_DynamicStreamSuite3>(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion3);
        obtainStream(err, streams, tie.effect, [&](AEGP_StreamRefH* out) {
            return dynamic->AEGP_GetNewParentStreamRef(my_id, tie.start.get(), out);
        });
    }
    std::string effectName;
    if (err.ok()) {
        const auto* names = suites.get<AEGP_StreamSuite7>(kAEGPStreamSuite, kAEGPStreamSuiteVersion7);
        std::array<A_char, AEGP_MAX_STREAM_NAME_SIZE> effectBuffer{};
        const PF_Err result = names->AEGP_GetStreamName(tie.effect.get(), true, effectBuffer.data());
        err.keep(result);
        if (result == PF_Err_NONE) effectName = textFromHostBuffer(effectBuffer.data(), effectBuffer.size());
    }

    const NullNames nullNames = composeNullNames(layerName, sourceName, effectName);
    const std::vector<A_UTF16Char> startName = hostUtf16(nullNames.start);
    const std::vector<A_UTF16Char> endName = hostUtf16(nullNames.end);

    AEGP_LayerH startNull = nullptr;
    AEGP_LayerH endNull = nullptr;
    if (err.ok()) {
        const auto* utility = suites.get<AEGP_UtilitySuite11>(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11);
        // Before the group opens, so a refusal cannot leave a half-built step behind.
        const auto* comps = suites.get<AEGP_CompSuite19>(kAEGPCompSuite, kAEGPCompSuiteVersion19);
        const PF_Err result = utility->AEGP_StartUndoGroup(undoGroupZ);
        err.keep(result);
        if (result == PF_Err_NONE) undo.opened(utility->AEGP_EndUndoGroup);
        if (err.ok()) err.keep(comps->AEGP_CreateNullInComposition(startName.data(), comp, nullptr, &startNull));
        if (err.ok()) err.keep(comps->AEGP_CreateNullInComposition(endName.data(), comp, nullptr, &endNull));
    }

    const std::string startExpression = tieExpression(nullNames.start);
    const std::string endExpression = tieExpression(nullNames.end);
    if (err.ok()) err.keep(streams->AEGP_SetExpression(my_id, tie.start.get(), startExpression.c_str()));
    if (err.ok()) err.keep(streams->AEGP_SetExpression(my_id, tie.end.get(), endExpression.c_str()));

    const A_FloatPoint startPoint = pointFromParam(&startParam);
    const A_FloatPoint endPoint = pointFromParam(&endParam);
    obtainStream(err, streams, tie.startPosition, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewLayerStream(my_id, startNull, AEGP_LayerStream_POSITION, out);
    });
    setPosition(streams, tie.startPosition.get(), startPoint, err);
    obtainStream(err, streams, tie.endPosition, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewLayerStream(my_id, endNull, AEGP_LayerStream_POSITION, out);
    });
    setPosition(streams, tie.endPosition.get(), endPoint, err);

    undo.close();
    // The streams are disposed as tie goes out of scope.
}

}  // namespace spanlet
