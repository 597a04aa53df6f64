// Create Nulls: names from the layer and the effect, two nulls, two expressions, two positions.
#include "host/create_nulls.h"

#include <array>
#include <string>
#include <vector>

#include "host/param_index.h"
#include "host/null_names.h"
#include "host/plugin_id.h"
#include "support/host_handle.h"

namespace spanlet {
namespace {

// The undo step's name, as the host's Edit menu shows it.
constexpr char kTieNullsUndoName[] = "Tie Nulls";

// What the button obtains. Members die bottom-up: the undo group closes first, then the streams
// go in the order the host expects (the button tests pin it): the two positions, Start, End, and
// last the effect's own stream group.
struct TieHandles {
    explicit TieHandles(FirstError& err)
        : effect(err), end(err), start(err), endPosition(err), startPosition(err), undo(err) {}
    StreamHandle effect;  // the effect instance's own stream group, read for its name
    StreamHandle end;
    StreamHandle start;
    StreamHandle endPosition;
    StreamHandle startPosition;
    UndoGroup undo;
};

Status setPosition(const AEGP_StreamSuite9* streams, AEGP_StreamRefH position, A_FloatPoint point) {
    AEGP_StreamValue2 value{};
    value.streamH = position;
    value.val.three_d = AEGP_ThreeDVal{point.x, point.y, 0.0};
    return fromHost(streams->AEGP_SetStreamValue(my_id, position, &value));
}

// Each suite is acquired before anything it must clean up exists: if the host refuses a suite,
// the guards can still dispose and close with suites already in hand. Every stream is disposed
// of through the Stream Suite 9 acquired first. The two names are read through older versions
// (Layer Suite 11, Stream Suite 7) because theirs are the calls that fill 8-bit buffers, which
// textFromHostBuffer reads; everything else comes from the newer versions.
Status tieSteps(SuiteCache& suites, const PF_InData& in_data, const PF_ParamDef& startParam,
                const PF_ParamDef& endParam, AEGP_EffectRefH effect, TieHandles& tie) {
    const AEGP_StreamSuite9* streams = nullptr;
    SPANLET_TRY(suites.get(kAEGPStreamSuite, kAEGPStreamSuiteVersion9, streams));
    SPANLET_TRY(obtain(tie.start, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewEffectStreamByIndex(my_id, effect, kParamStart, out);
    }));
    SPANLET_TRY(obtain(tie.end, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewEffectStreamByIndex(my_id, effect, kParamEnd, out);
    }));

    const AEGP_PFInterfaceSuite1* pfInterface = nullptr;
    SPANLET_TRY(suites.get(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, pfInterface));
    AEGP_LayerH layer = nullptr;
    SPANLET_TRY(fromHost(pfInterface->AEGP_GetEffectLayer(in_data.effect_ref, &layer)));
    const AEGP_LayerSuite13* layers13 = nullptr;
    SPANLET_TRY(suites.get(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, layers13));
    AEGP_CompH comp = nullptr;
    SPANLET_TRY(fromHost(layers13->AEGP_GetLayerParentComp(layer, &comp)));

    const AEGP_LayerSuite11* layers11 = nullptr;
    SPANLET_TRY(suites.get(kAEGPLayerSuite, kAEGPLayerSuiteVersion11, layers11));
    std::array<A_char, AEGP_MAX_LAYER_NAME_SIZE> layerBuffer{};
    std::array<A_char, AEGP_MAX_ITEM_NAME_SIZE> sourceBuffer{};
    SPANLET_TRY(fromHost(layers11->AEGP_GetLayerName(layer, layerBuffer.data(), sourceBuffer.data())));
    const std::string layerName = textFromHostBuffer(layerBuffer.data(), layerBuffer.size());
    const std::string sourceName = textFromHostBuffer(sourceBuffer.data(), sourceBuffer.size());

    const AEGP_DynamicStreamSuite3* dynamic = nullptr;
    SPANLET_TRY(suites.get(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion3, dynamic));
    SPANLET_TRY(obtain(tie.effect, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return dynamic->AEGP_GetNewParentStreamRef(my_id, tie.start.get(), out);
    }));
    const AEGP_StreamSuite7* names = nullptr;
    SPANLET_TRY(suites.get(kAEGPStreamSuite, kAEGPStreamSuiteVersion7, names));
    std::array<A_char, AEGP_MAX_STREAM_NAME_SIZE> effectBuffer{};
    SPANLET_TRY(fromHost(names->AEGP_GetStreamName(tie.effect.get(), true, effectBuffer.data())));
    const std::string effectName = textFromHostBuffer(effectBuffer.data(), effectBuffer.size());

    const NullNames nullNames = composeNullNames(layerName, sourceName, effectName);
    const std::vector<A_UTF16Char> startName = hostUtf16(nullNames.start);
    const std::vector<A_UTF16Char> endName = hostUtf16(nullNames.end);

    const AEGP_UtilitySuite11* utility = nullptr;
    SPANLET_TRY(suites.get(kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11, utility));
    // Before the group opens, so a refusal cannot leave a half-built step behind.
    const AEGP_CompSuite19* comps = nullptr;
    SPANLET_TRY(suites.get(kAEGPCompSuite, kAEGPCompSuiteVersion19, comps));
    SPANLET_TRY(obtain(tie.undo, endUndoGroup, [&](UndoGroupEnd* out) {
        *out = utility->AEGP_EndUndoGroup;
        return utility->AEGP_StartUndoGroup(kTieNullsUndoName);
    }));
    AEGP_LayerH startNull = nullptr;
    AEGP_LayerH endNull = nullptr;
    SPANLET_TRY(fromHost(comps->AEGP_CreateNullInComposition(startName.data(), comp, nullptr, &startNull)));
    SPANLET_TRY(fromHost(comps->AEGP_CreateNullInComposition(endName.data(), comp, nullptr, &endNull)));

    const std::string startExpression = tieExpression(nullNames.start);
    const std::string endExpression = tieExpression(nullNames.end);
    SPANLET_TRY(fromHost(streams->AEGP_SetExpression(my_id, tie.start.get(), startExpression.c_str())));
    SPANLET_TRY(fromHost(streams->AEGP_SetExpression(my_id, tie.end.get(), endExpression.c_str())));

    SPANLET_TRY(obtain(tie.startPosition, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewLayerStream(my_id, startNull, AEGP_LayerStream_POSITION, out);
    }));
    SPANLET_TRY(setPosition(streams, tie.startPosition.get(), pointFromParam(&startParam)));
    SPANLET_TRY(obtain(tie.endPosition, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewLayerStream(my_id, endNull, AEGP_LayerStream_POSITION, out);
    }));
    return setPosition(streams, tie.endPosition.get(), pointFromParam(&endParam));
}

}  // namespace

Status createNulls(SuiteCache& suites, const PF_InData& in_data, PF_ParamDef* const params[], AEGP_EffectRefH effect) {
    FirstError err;
    {
        TieHandles tie(err);
        err.keep(tieSteps(suites, in_data, *params[kParamStart], *params[kParamEnd], effect, tie));
    }
    return err.status();
}

}  // namespace spanlet
