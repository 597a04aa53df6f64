// A support header that draws: the check must refuse cairo here.
#pragma once

#include <cairo.h>
