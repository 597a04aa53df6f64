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

// What the steps of the button find out and hand on to the next, in the order they run.
struct TieFacts {
    const AEGP_StreamSuite9* streams = nullptr;  // every stream is disposed of through this one
    AEGP_LayerH layer = nullptr;
    AEGP_CompH comp = nullptr;
    std::string layerName, sourceName, effectName;
    AEGP_LayerH startNull = nullptr, endNull = nullptr;
};

// The Start and End streams of the effect, through Stream Suite 9, acquired first.
Status openPointStreams(SuiteCache& suites, AEGP_EffectRefH effect, TieHandles& tie, TieFacts& facts) {
    SPANLET_TRY(suites.get(kAEGPStreamSuite, kAEGPStreamSuiteVersion9, facts.streams));
    const AEGP_StreamSuite9* streams = facts.streams;
    SPANLET_TRY(obtain(tie.start, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewEffectStreamByIndex(my_id, effect, kParamStart, out);
    }));
    return obtain(tie.end, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewEffectStreamByIndex(my_id, effect, kParamEnd, out);
    });
}

// The effect's layer, its composition and its two names.
Status readLayer(SuiteCache& suites, const PF_InData& in_data, TieFacts& facts) {
    const AEGP_PFInterfaceSuite1* pfInterface = nullptr;
    SPANLET_TRY(suites.get(kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, pfInterface));
    SPANLET_TRY(fromHost(pfInterface->AEGP_GetEffectLayer(in_data.effect_ref, &facts.layer)));
    const AEGP_LayerSuite13* layers13 = nullptr;
    SPANLET_TRY(suites.get(kAEGPLayerSuite, kAEGPLayerSuiteVersion13, layers13));
    SPANLET_TRY(fromHost(layers13->AEGP_GetLayerParentComp(facts.layer, &facts.comp)));

    const AEGP_LayerSuite11* layers11 = nullptr;
    SPANLET_TRY(suites.get(kAEGPLayerSuite, kAEGPLayerSuiteVersion11, layers11));
    std::array<A_char, AEGP_MAX_LAYER_NAME_SIZE> layerBuffer{};
    std::array<A_char, AEGP_MAX_ITEM_NAME_SIZE> sourceBuffer{};
    SPANLET_TRY(fromHost(layers11->AEGP_GetLayerName(facts.layer, layerBuffer.data(), sourceBuffer.data())));
    facts.layerName = textFromHostBuffer(layerBuffer.data(), layerBuffer.size());
    facts.sourceName = textFromHostBuffer(sourceBuffer.data(), sourceBuffer.size());
    return kOk;
}

// The effect instance's name, read from its own stream group (the parent of Start).
Status readEffectName(SuiteCache& suites, TieHandles& tie, TieFacts& facts) {
    const AEGP_DynamicStreamSuite3* dynamic = nullptr;
    SPANLET_TRY(suites.get(kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion3, dynamic));
    SPANLET_TRY(obtain(tie.effect, facts.streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return dynamic->AEGP_GetNewParentStreamRef(my_id, tie.start.get(), out);
    }));
    const AEGP_StreamSuite7* names = nullptr;
    SPANLET_TRY(suites.get(kAEGPStreamSuite, kAEGPStreamSuiteVersion7, names));
    std::array<A_char, AEGP_MAX_STREAM_NAME_SIZE> effectBuffer{};
    SPANLET_TRY(fromHost(names->AEGP_GetStreamName(tie.effect.get(), true, effectBuffer.data())));
    facts.effectName = textFromHostBuffer(effectBuffer.data(), effectBuffer.size());
    return kOk;
}

// The undo group opened and the two nulls made in it.
Status createNulls(SuiteCache& suites, const NullNames& nullNames, TieHandles& tie, TieFacts& facts) {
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
    SPANLET_TRY(fromHost(comps->AEGP_CreateNullInComposition(startName.data(), facts.comp, nullptr, &facts.startNull)));
    return fromHost(comps->AEGP_CreateNullInComposition(endName.data(), facts.comp, nullptr, &facts.endNull));
}

// Start and End follow the nulls by expression; the nulls start where the points are.
Status tieToNulls(const PF_ParamDef& startParam, const PF_ParamDef& endParam, const NullNames& nullNames,
                  TieHandles& tie, const TieFacts& facts) {
    const AEGP_StreamSuite9* streams = facts.streams;
    const std::string startExpression = tieExpression(nullNames.start);
    const std::string endExpression = tieExpression(nullNames.end);
    SPANLET_TRY(fromHost(streams->AEGP_SetExpression(my_id, tie.start.get(), startExpression.c_str())));
    SPANLET_TRY(fromHost(streams->AEGP_SetExpression(my_id, tie.end.get(), endExpression.c_str())));

    SPANLET_TRY(obtain(tie.startPosition, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewLayerStream(my_id, facts.startNull, AEGP_LayerStream_POSITION, out);
    }));
    SPANLET_TRY(setPosition(streams, tie.startPosition.get(), pointFromParam(&startParam)));
    SPANLET_TRY(obtain(tie.endPosition, streams->AEGP_DisposeStream, [&](AEGP_StreamRefH* out) {
        return streams->AEGP_GetNewLayerStream(my_id, facts.endNull, AEGP_LayerStream_POSITION, out);
    }));
    return setPosition(streams, tie.endPosition.get(), pointFromParam(&endParam));
}

// Each suite is acquired before anything it must clean up exists: if the host refuses a suite,
// the guards can still dispose and close with suites already in hand. Every stream is disposed
// of through the Stream Suite 9 acquired first. The two names are read through older versions
// (Layer Suite 11, Stream Suite 7) because theirs are the calls that fill 8-bit buffers, which
// textFromHostBuffer reads; everything else comes from the newer versions.
Status tieSteps(SuiteCache& suites, const PF_InData& in_data, const PF_ParamDef& startParam,
                const PF_ParamDef& endParam, AEGP_EffectRefH effect, TieHandles& tie) {
    TieFacts facts;
    SPANLET_TRY(openPointStreams(suites, effect, tie, facts));
    SPANLET_TRY(readLayer(suites, in_data, facts));
    SPANLET_TRY(readEffectName(suites, tie, facts));
    const NullNames nullNames = composeNullNames(facts.layerName, facts.sourceName, facts.effectName);
    SPANLET_TRY(createNulls(suites, nullNames, tie, facts));
    return tieToNulls(startParam, endParam, nullNames, tie, facts);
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
