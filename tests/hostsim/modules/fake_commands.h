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
};
