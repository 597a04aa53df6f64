// A header of another folder included without its folder: the check must refuse it.
#pragma once

#include "up.h"
