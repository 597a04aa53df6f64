// Premultiplied per-channel comparison of two RGBA frames, and the red-on-grey difference image.
#include "image_compare.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iomanip>
#include <sstream>

namespace spanlet::golden {

namespace {

// R, G, B premultiplied by A, then A itself.
void premultiplied(const std::uint8_t* px, int out[4]) {
    // Adding 127 before dividing rounds to the nearest level: 200 under alpha 214 is (42800 + 127)
    // / 255 = 168, where plain division would give 167.
    for (int i = 0; i < 3; ++i) out[i] = (px[i] * px[3] + 127) / 255;
    out[3] = px[3];
}

// The largest of the four channel differences, not their sum. Alpha counts as a channel of its
// own, so two black pixels of different opacity still differ.
int pixelDelta(const std::uint8_t* a, const std::uint8_t* b) {
    int pa[4], pb[4];
    premultiplied(a, pa);
    premultiplied(b, pb);
    int worst = 0;
    for (int i = 0; i < 4; ++i) worst = std::max(worst, std::abs(pa[i] - pb[i]));
    return worst;
}

}  // namespace

Comparison compareImages(const hostsim::Image& expected, const hostsim::Image& actual, const Tolerance& tolerance) {
    Comparison c;
    // The buffer sizes must match too, because the loop below reads both images at offsets
    // computed from the expected one.
    c.sameSize = expected.width == actual.width && expected.height == actual.height &&
                 expected.rgba.size() == actual.rgba.size();
    // withinTolerance is still false here, so a size mismatch fails under any tolerance.
    if (!c.sameSize) return c;
    // Starting at the far edges lets the first differing pixel pull left and top in through min;
    // right and bottom grow from 0 through max.
    c.left = expected.width;
    c.top = expected.height;
    for (int y = 0; y < expected.height; ++y) {
        for (int x = 0; x < expected.width; ++x) {
            const std::size_t at = (std::size_t(y) * expected.width + x) * 4;
            const int d = pixelDelta(&expected.rgba[at], &actual.rgba[at]);
            // Tested before the noise check, so the worst pixel is known even when nothing counts
            // as differing. The strict comparison keeps the first of equals in row order and
            // leaves worstX at -1 for identical frames.
            if (d > c.maxDelta) {
                c.maxDelta = d;
                c.worstX = x;
                c.worstY = y;
            }
            if (d <= tolerance.noise) continue;
            ++c.differing;
            c.left = std::min(c.left, x);
            c.top = std::min(c.top, y);
            c.right = std::max(c.right, x + 1);
            c.bottom = std::max(c.bottom, y + 1);
        }
    }
    // Without a differing pixel left and top still hold the frame's size; zeroing them gives an
    // empty box at the origin.
    if (c.differing == 0) c.left = c.top = 0;
    const double pixels = double(expected.width) * expected.height;
    // Both limits are inclusive: with maxShare 0.25 on 8 pixels, two may differ and a third fails.
    c.withinTolerance = c.maxDelta <= tolerance.maxDelta && c.differing <= tolerance.maxShare * pixels;
    return c;
}

std::string describe(const Comparison& c, const Tolerance& tolerance, int pixels) {
    std::ostringstream out;
    if (!c.sameSize) return "the frame and the golden differ in size";
    out << std::fixed << std::setprecision(2);
    // The max keeps the share from dividing by zero when the caller passes no pixels.
    out << c.differing << " of " << pixels << " pixels (" << 100.0 * c.differing / std::max(pixels, 1)
        << "%) differ by more than " << tolerance.noise << " levels (allowed: " << 100.0 * tolerance.maxShare
        << "%); largest channel difference " << c.maxDelta << " (allowed: " << tolerance.maxDelta << ")";
    if (c.worstX >= 0) out << " at (" << c.worstX << ", " << c.worstY << ")";
    if (c.differing > 0) {
        // The box's right and bottom are exclusive, so one is taken off to print the last
        // differing column and row.
        out << "; differing pixels within x " << c.left << ".." << c.right - 1 << ", y " << c.top << ".."
            << c.bottom - 1;
    }
    return out.str();
}

hostsim::Image differenceImage(const hostsim::Image& expected, const hostsim::Image& actual,
                               const Tolerance& tolerance) {
    hostsim::Image out;
    const bool sameSize = expected.width == actual.width && expected.height == actual.height;
    out.width = std::max(expected.width, actual.width);
    out.height = std::max(expected.height, actual.height);
    out.rgba.assign(std::size_t(out.width) * out.height * 4, 255);
    if (!sameSize) {
        // The buffer was filled with 255, so clearing green and blue leaves opaque red.
        for (std::size_t i = 0; i < out.rgba.size(); i += 4) out.rgba[i + 1] = out.rgba[i + 2] = 0;
        return out;
    }
    for (std::size_t at = 0; at < out.rgba.size(); at += 4) {
        const std::uint8_t* e = &expected.rgba[at];
        const int d = pixelDelta(e, &actual.rgba[at]);
        std::uint8_t* o = &out.rgba[at];
        // The two branches cannot be confused by eye: red starts at 128 and reaches 255 at the
        // largest difference, while a dimmed channel is at most 255 / 4 = 63. A fully transparent
        // pixel becomes 128 / 4 = 32.
        if (d > tolerance.noise) {
            o[0] = std::uint8_t(128 + d / 2);
            o[1] = o[2] = 0;
        } else {
            // Over mid grey, so that transparent parts read as the background of the frame.
            for (int i = 0; i < 3; ++i) o[i] = std::uint8_t((e[i] * e[3] + 128 * (255 - e[3])) / 255 / 4);
        }
        o[3] = 255;
    }
    return out;
}

}  // namespace spanlet::golden
