// The in_data utility callbacks: fill, get_pixel_data8 and the ANSI string functions.
#include <cstdio>
#include <cstring>

#include "embed/world_fill.h"
#include "host/host_state.h"

namespace hostsim {

namespace {

// Serves the callbacks the module reaches through in_data's utils pointer, gathered in one static
// table. Each call goes through enterCall first, which finds the running host and decides whether
// the call is made to fail. Without a host it gives up at once; a planned fault returns before the
// real work is done. Bad arguments are noted as problems on the host and refused.
PF_Err fill(PF_ProgPtr effect_ref, const PF_Pixel* color, const PF_Rect* dst_rect, PF_EffectWorld* world) {
    PF_Err fault;
    HostState* host = enterCall("fill", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    if (fault) return fault;
    if (effect_ref != reinterpret_cast<PF_ProgPtr>(&host->effectMarker) || !worldUsable(world)) {
        noteProblem(*host, "fill: bad effect_ref or world");
        return PF_Err_BAD_CALLBACK_PARAM;
    }
    fillWorld(color, dst_rect, *world);
    return PF_Err_NONE;
}

// A failed call delivers no pixel base: the module must not use it.
PF_Err getPixelData8(PF_EffectWorld* world, PF_PixelPtr, PF_Pixel8** pixels) {
    PF_Err fault;
    HostState* host = enterCall("get_pixel_data8", &fault);
    if (!host) return PF_Err_INVALID_CALLBACK;
    // Tested before the planned fault, because even a failing call writes null through pixels.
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

// The names are arrays at namespace scope because a string literal cannot be a template argument.
constexpr char kSprintf[] = "ansi.sprintf";
constexpr char kStrcpy[] = "ansi.strcpy";
PF_UtilCallbacks gUtils = {fill, getPixelData8, {recordingSprintf<kSprintf>, recordingStrcpy<kStrcpy>}};

}  // namespace

PF_UtilCallbacks* utilCallbacks() { return &gUtils; }

A_long recordedSprintf(const char* callName, A_char* buffer, const A_char* format, va_list args) {
    PF_Err fault;
    HostState* host = enterCall(callName, &fault);
    // C's sprintf returns a negative number on failure, so -1 reads as an error to a caller that
    // checks.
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
    // A null src is logged as empty text, since a std::string cannot be built from a null pointer;
    // it is refused below.
    HostState* host = enterCall(callName, &fault, src ? src : "");
    if (!host || fault) return nullptr;
    if (!dst || !src) {
        noteProblem(*host, std::string(callName) + ": null destination or source");
        return nullptr;
    }
    return std::strcpy(dst, src);
}

}  // namespace hostsim
