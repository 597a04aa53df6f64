// Command numbers the fake test module answers besides the host's own.
#pragma once

#include "pf_effect.h"

enum : PF_Cmd {
    kFakeKeepSuite = 100,       // acquires the ANSI suite and never releases it
    kFakeKeepHandle = 101,      // makes and locks a handle and never disposes of it
    kFakeWellBehaved = 102,     // handle suite, a handle, ansi.strcpy, all given back; first error kept
    kFakeReleaseUnheld = 103,   // releases a suite it never acquired
    kFakeAddParamLate = 104,    // calls add_param outside parameter set-up
    kFakeThrow = 105,           // lets an exception out of the entry point
    kFakeAcquireUnknown = 106,  // asks for a suite version this host does not offer
    // AEGP misuse, each through the PF Interface, Effect and Stream 7 suites, all released:
    kFakeKeepStream = 107,      // obtains the stream of control 1 and never disposes of it
    kFakeKeepEffect = 108,      // obtains an effect reference and never disposes of it
    kFakeStaleStream = 109,     // disposes of a stream, then asks for its name
    kFakeWrongPluginId = 110,   // asks for an effect reference with a plug-in id it was not given
    kFakeOpenUndoGroup = 111,   // starts an undo group and never ends it
    // Through the PF Interface, Effect and Stream 9 suites: sets Size (index 3) to 50 with
    // AEGP_SetStreamValue, disposes of the stream and the effect, releases the suites and returns
    // the setter's result.
    kFakeSetSizeStream = 112,
    // Writes "current_time time_step time_scale total_time" of in_data into return_msg.
    kFakeReportTime = 113,
};
