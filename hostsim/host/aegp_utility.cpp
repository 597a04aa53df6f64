// The AEGP utility suite: registration hands out the plug-in id; undo groups gather undo steps.
#include "host/aegp_model.h"
#include "aegp_suites.h"
#include "host/host_state.h"

namespace hostsim {

namespace {

// Any non-zero id will do; a recognisable one shows in logs where it is passed back.
constexpr AEGP_PluginID kPluginId = 0x5350;

PF_Err registerWithAEGP(AEGP_GlobalRefcon, const A_char* plugin_name, AEGP_PluginID* plugin_id) {
    PF_Err result;
    HostState* host = beginCall("AEGP_RegisterWithAEGP", &result, plugin_name ? plugin_name : "");
    if (!host) return result;
    if (!plugin_name || !plugin_id) {
        noteProblem(*host, "AEGP_RegisterWithAEGP: null name or id pointer");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    host->registeredName = plugin_name;
    host->pluginId = kPluginId;
    *plugin_id = kPluginId;
    return PF_Err_NONE;
}

PF_Err startUndoGroup(const A_char* undo_name) {
    PF_Err result;
    HostState* host = beginCall("AEGP_StartUndoGroup", &result, undo_name ? undo_name : "");
    if (!host) return result;
    if (!undo_name) {
        noteProblem(*host, "AEGP_StartUndoGroup: null name");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    if (host->undoDepth++ == 0) beginUndoRecording(*host, undo_name);
    host->undoGroups.push_back(undo_name);
    return PF_Err_NONE;
}

// An end the plan fails still closes the group, as a failed release still gives a suite back:
// the module has done its part, and the project must not be left with a step half open.
PF_Err endUndoGroup() {
    PF_Err fault;
    HostState* host = enterCall("AEGP_EndUndoGroup", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (host->undoDepth == 0) {
        noteProblem(*host, "AEGP_EndUndoGroup without an open undo group");
        return fault ? fault : PF_Err_BAD_CALLBACK_PARAM;
    }
    if (--host->undoDepth == 0) endUndoRecording(*host);
    return fault;
}

const AEGP_UtilitySuite11 kUtilitySuite = {noThrow<registerWithAEGP>, noThrow<startUndoGroup>, noThrow<endUndoGroup>};

}  // namespace

const void* utilitySuiteTable() { return &kUtilitySuite; }

}  // namespace hostsim
