// The basic suite: suites handed out by name and version, every acquire and release counted.
#include <cstring>

#include "aegp_suites.h"
#include "embed/frame_params.h"
#include "host/aegp_model.h"
#include "host/host_state.h"

namespace hostsim {

namespace {

// Any non-zero SPErr refuses; the module only tests for kSPNoError.
constexpr SPErr kSuiteRefused = 1;

// One suite the host can hand out. The table is reached through a function returning an untyped
// pointer, so suites of different struct types fit in one array; accessors with typed results are
// wrapped in lambdas below.
struct SuiteEntry {
    const char* name;
    A_long version;
    const void* (*table)();
};

// Any other name or version is refused.
const SuiteEntry kSuites[] = {
    {kPFANSISuite, kPFANSISuiteVersion1, [] { return static_cast<const void*>(ansiSuiteTable()); }},
    {kPFColorParamSuite, kPFColorParamSuiteVersion1,
     [] { return static_cast<const void*>(colorParamSuiteTable()); }},
    {kPFHandleSuite, kPFHandleSuiteVersion2, [] { return static_cast<const void*>(handleSuiteTable()); }},
    {kPFWorldTransformSuite, kPFWorldTransformSuiteVersion1,
     [] { return static_cast<const void*>(worldTransformSuiteTable()); }},
    {kAEGPUtilitySuite, kAEGPUtilitySuiteVersion11, [] { return utilitySuiteTable(); }},
    {kAEGPPFInterfaceSuite, kAEGPPFInterfaceSuiteVersion1, pfInterfaceSuiteTable},
    {kAEGPEffectSuite, kAEGPEffectSuiteVersion2, effectSuiteTable},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion7, streamSuite7Table},
    {kAEGPStreamSuite, kAEGPStreamSuiteVersion9, streamSuite9Table},
    {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion2, dynamicStreamSuite2Table},
    {kAEGPDynamicStreamSuite, kAEGPDynamicStreamSuiteVersion3, dynamicStreamSuite3Table},
    {kAEGPLayerSuite, kAEGPLayerSuiteVersion11, layerSuite11Table},
    {kAEGPLayerSuite, kAEGPLayerSuiteVersion13, layerSuite13Table},
    {kAEGPCompSuite, kAEGPCompSuiteVersion19, compSuite19Table},
};

// Builds the name under which the call is logged and which fault rules must match exactly, version
// included. A null name becomes "(null)", since a std::string can't be built from a null pointer.
std::string suiteCallName(const char* verb, const char* name, A_long version) {
    return std::string(verb) + " " + (name ? name : "(null)") + " " + std::to_string(version);
}

SPErr AcquireSuite(const char* name, A_long version, const void** suite) {
    PF_Err fault;
    HostState* host = enterCall(suiteCallName("AcquireSuite", name, version), &fault);
    // Cleared before any return, so a module that ignores the error finds null and not a stale
    // pointer.
    if (suite) *suite = nullptr;
    if (!host) return kSuiteRefused;
    if (!name || !suite) {
        // Null arguments are checked before the injected fault, so the misuse is noted even when
        // the plan fails this very call.
        noteProblem(*host, "AcquireSuite called with a null " + std::string(name ? "suite pointer" : "name"));
        return kSuiteRefused;
    }
    // An injected failure leaves before the count goes up, so the module has nothing to release.
    if (fault) return fault;
    for (const SuiteEntry& entry : kSuites) {
        if (entry.version == version && std::strcmp(entry.name, name) == 0) {
            *suite = entry.table();
            // Counted per name and version: the two stream suite versions are held separately, and
            // two acquires of one need two releases.
            ++host->suiteCounts[{name, version}];
            return kSPNoError;
        }
    }
    // Asking for a suite that isn't offered is an ordinary refusal, with no problem noted and
    // nothing counted.
    return kSuiteRefused;
}

// A release the plan fails still gives the suite back: the module has done its part, and a
// fault sweep must not see a leak the host made up.
SPErr ReleaseSuite(const char* name, A_long version) {
    PF_Err fault;
    HostState* host = enterCall(suiteCallName("ReleaseSuite", name, version), &fault);
    if (!host) return kSuiteRefused;
    if (!name) {
        noteProblem(*host, "ReleaseSuite called with a null name");
        return kSuiteRefused;
    }
    // Uses find, not the index operator, so a mistaken release doesn't add an empty entry.
    auto it = host->suiteCounts.find({name, version});
    // A fully released suite stays in the map with count 0, so zero has to be treated like a
    // missing entry. Otherwise one release too many would take the count to -1.
    if (it == host->suiteCounts.end() || it->second == 0) {
        noteProblem(*host, "released suite \"" + std::string(name) + "\" version " + std::to_string(version) +
                               ", which was not acquired");
        return fault ? fault : kSuiteRefused;
    }
    --it->second;
    return fault;
}

SPBasicSuite kBasicSuite = {AcquireSuite, ReleaseSuite};

// Named arrays because a string literal can't be a template argument. They lack the "ansi."
// prefix, which keeps suite calls apart from the in_data callbacks in the log.
constexpr char kSprintf[] = "sprintf";
constexpr char kStrcpy[] = "strcpy";
const PF_ANSICallbacksSuite1 kAnsiSuite = {recordingSprintf<kSprintf>, recordingStrcpy<kStrcpy>};

PF_Err GetFloatingPointColorFromColorDef(PF_ProgPtr effect_ref, const PF_ParamDef* color_param,
                                         PF_PixelFloat* float_color) {
    PF_Err fault;
    HostState* host = enterCall("PF_GetFloatingPointColorFromColorDef", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    // Here the fault comes before the argument check, so a call the plan fails notes no problem
    // about its arguments.
    if (fault) return fault;
    // effect_ref must be the address of this host's marker. The type is checked before the colour
    // member of the parameter's union is read below.
    if (effect_ref != reinterpret_cast<PF_ProgPtr>(&host->effectMarker) || !color_param || !float_color ||
        color_param->param_type != PF_Param_COLOR) {
        noteProblem(*host, "PF_GetFloatingPointColorFromColorDef: bad effect_ref, parameter or result pointer");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *float_color = floatColor(color_param->u.cd.value);
    return PF_Err_NONE;
}

const PF_ColorParamSuite1 kColorParamSuite = {GetFloatingPointColorFromColorDef};

}  // namespace

SPBasicSuite* basicSuite() { return &kBasicSuite; }
const PF_ANSICallbacksSuite1* ansiSuiteTable() { return &kAnsiSuite; }
const PF_ColorParamSuite1* colorParamSuiteTable() { return &kColorParamSuite; }

}  // namespace hostsim
