// Render may include geometry: the check must let this one pass.
#include "geometry/cubic.h"
