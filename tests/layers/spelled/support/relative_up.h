// Support reaching up into host by a relative path: the check must refuse it.
#pragma once

#include "../host/control_table.h"
