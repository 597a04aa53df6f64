// Comparing a rendered frame with its golden image within a stated tolerance, and showing where they differ.
#pragma once

#include <string>

#include "files/png_io.h"

namespace spanlet::golden {

// How far a frame may drift from its golden on another cairo or pixman build. Channels are compared
// premultiplied (colour × alpha ÷ 255, rounded): a faint edge pixel whose straight colour swings
// widely with a one-level change of alpha is a small difference, as it is on screen.
struct Tolerance {
    int noise;         // channel differences up to this many levels are ignored everywhere
    int maxDelta;      // no channel of any pixel may differ by more than this
    double maxShare;   // share of the frame's pixels that may differ by more than noise
    const char* why;   // the reason for these numbers, shown with a failure
};

struct Comparison {
    bool sameSize = false;
    int differing = 0;   // pixels with a channel difference above noise
    int maxDelta = 0;    // the largest channel difference of any pixel
    int worstX = -1, worstY = -1;  // where it is
    // The box holding every differing pixel (left, top inclusive; right, bottom exclusive).
    int left = 0, top = 0, right = 0, bottom = 0;
    bool withinTolerance = false;
};

Comparison compareImages(const hostsim::Image& expected, const hostsim::Image& actual, const Tolerance& tolerance);

// One line for a failure message: counts, share, the worst pixel and the box.
std::string describe(const Comparison& c, const Tolerance& tolerance, int pixels);

// Opaque image of the golden's size: the expected frame dimmed to a quarter of its brightness
// over mid grey, and every pixel beyond noise in red, brighter the larger its difference. Images of
// different sizes give an all-red image of the larger size.
hostsim::Image differenceImage(const hostsim::Image& expected, const hostsim::Image& actual,
                               const Tolerance& tolerance);

}  // namespace spanlet::golden
