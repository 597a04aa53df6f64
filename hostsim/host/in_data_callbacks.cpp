// The in_data utility callbacks: fill, get_pixel_data8 and the ANSI string functions.
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <cstring>

#include "host/host_state.h"

namespace hostsim {

namespace {

bool worldUsable(const PF_EffectWorld* world) {
    return world && world->width >= 0 && world->height >= 0 &&
           (world->width == 0 || world->height == 0 || (world->data && world->rowbytes >= world->width * 4));
}

PF_Err fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world) {
    PF_Err fault;
    HostState* host = enterCall("fill", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (fault) return fault;
    if (effect_ref != reinterpret_cast<PF_ProgPtr>(&host->effectMarker) || !worldUsable(world)) {
        noteProblem(*host, "fill: bad effect_ref or world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    PF_Pixel pixel = color ? *color : PF_Pixel{0, 0, 0, 0};
    PF_Rect r = dst_rect ? *dst_rect : PF_Rect{0, 0, world->width, world->height};
    // A rectangle reaching outside the world fills only the part inside it.
    A_long left = std::max<A_long>(r.left, 0), top = std::max<A_long>(r.top, 0);
    A_long right = std::min<A_long>(r.right, world->width), bottom = std::min<A_long>(r.bottom, world->height);
    if (left >= right || top >= bottom) return PF_Err_NONE;
    // A render's first call clears its whole output: as one pass of memset where it can be, rows
    // of words otherwise (the pixel written as four bytes, so any value at any alignment).
    char* base = reinterpret_cast<char*>(world->data);
    const std::size_t span = std::size_t(right - left) * sizeof(PF_Pixel);
    const bool clear = pixel.alpha == 0 && pixel.red == 0 && pixel.green == 0 && pixel.blue == 0;
    if (clear && left == 0 && right == world->width && std::size_t(world->rowbytes) == span) {
        std::memset(base + std::ptrdiff_t(top) * world->rowbytes, 0, span * std::size_t(bottom - top));
        return PF_Err_NONE;
    }
    for (A_long y = top; y < bottom; ++y) {
        char* row = base + std::ptrdiff_t(y) * world->rowbytes + std::size_t(left) * sizeof(PF_Pixel);
        if (clear) {
            std::memset(row, 0, span);
            continue;
        }
        for (std::size_t x = 0; x < span; x += sizeof(PF_Pixel)) std::memcpy(row + x, &pixel, sizeof(PF_Pixel));
    }
    return PF_Err_NONE;
}

// A failed call delivers no pixel base: the module must not use it.
PF_Err getPixelData8(PF_EffectWorld* world, PF_PixelPtr, PF_Pixel8** pixels) {
    PF_Err fault;
    HostState* host = enterCall("get_pixel_data8", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (!pixels) {
        noteProblem(*host, "get_pixel_data8: null result pointer");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixels = nullptr;
    if (fault) return fault;
    if (!world) {
        noteProblem(*host, "get_pixel_data8: null world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    *pixels = world->data;
    return PF_Err_NONE;
}

constexpr char kSprintf[] = "ansi.sprintf";
constexpr char kStrcpy[] = "ansi.strcpy";
PF_UtilCallbacks gUtils = {fill, getPixelData8, {recordingSprintf<kSprintf>, recordingStrcpy<kStrcpy>}};

}  // namespace

PF_UtilCallbacks* utilCallbacks() { return &gUtils; }

A_long recordedSprintf(const char* callName, A_char* buffer, const A_char* format, va_list args) {
    PF_Err fault;
    HostState* host = enterCall(callName, &fault);
    if (!host || fault) return -1;
    if (!buffer || !format) {
        noteProblem(*host, std::string(callName) + ": null buffer or format");
        return -1;
    }
    // The host's sprintf is unbounded like the C one; the buffer's size is the caller's promise.
    return std::vsprintf(buffer, format, args);
}

A_char* recordedStrcpy(const char* callName, A_char* dst, const A_char* src) {
    PF_Err fault;
    HostState* host = enterCall(callName, &fault, src ? src : "");
    if (!host || fault) return nullptr;
    if (!dst || !src) {
        noteProblem(*host, std::string(callName) + ": null destination or source");
        return nullptr;
    }
    return std::strcpy(dst, src);
}

}  // namespace hostsim
