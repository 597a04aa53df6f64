// frei0r.h declares the plugin's functions with no C linkage guards of its own: every file
// includes it through here, so the exported names are the C ones hosts look up.
#pragma once

extern "C" {
#include <frei0r.h>
}
