// my_id: the plug-in id the host hands out at global set-up, the only state kept between commands.
#pragma once

#include "aegp_suites.h"

namespace spanlet {

extern AEGP_PluginID my_id;

}  // namespace spanlet
