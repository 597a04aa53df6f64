// Geometry reaching cairo through the system include path: the check must refuse it.
#pragma once

#include <cairo/cairo.h>
