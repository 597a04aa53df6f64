// A geometry header that reaches up into render: the check must refuse it.
#pragma once

#include "render/stroke_style.h"
