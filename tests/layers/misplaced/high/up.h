// The upper layer's header; including the lower one is allowed.
#pragma once

#include "low/bare.h"
