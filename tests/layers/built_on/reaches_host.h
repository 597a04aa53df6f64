// A fixture: a folder built on hostsim up to embed/ must not include host/, above it.
#pragma once
#include "embed/frame_params.h"
#include "host/host.h"
