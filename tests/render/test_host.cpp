// The few host callbacks the render unit tests need: suites, fill, pixel base, scratch handle, transfer.
#include "test_host.h"

#include <algorithm>
#include <cstring>

#include "host/param_index.h"

namespace spanlet::test {

namespace {

// Set by the constructor and cleared by the destructor. The callbacks use it without a check, so
// they may run only while a TestHost exists.
TestHost* live = nullptr;

PF_Err getColor(PF_ProgPtr, const PF_ParamDef* def, PF_PixelFloat* out) {
    int index = -1;
    // Finds the parameter by comparing addresses. Without a table, or for a definition that is not
    // in it, the log reads "color -1".
    for (int i = 0; live->params && i < kParamCount; ++i) {
        if (live->params[i] == def) index = i;
    }
    live->log.push_back("color " + std::to_string(index));
    // Each 8-bit channel is divided by 255, so 128 becomes about 0.502 and 255 exactly 1.
    const PF_Pixel& c = def->u.cd.value;
    *out = PF_PixelFloat{c.alpha / 255.0f, c.red / 255.0f, c.green / 255.0f, c.blue / 255.0f};
    return PF_Err_NONE;
}

// A handle is a pointer to a pointer, so two allocations are made: the slot and the zeroed block
// it points to. disposeHandle must free both.
PF_Handle newHandle(A_u_longlong size) {
    live->log.push_back("new " + std::to_string(size));
    auto** handle = new void*;
    *handle = new unsigned char[size]();
    return handle;
}

void* lockHandle(PF_Handle handle) {
    live->log.push_back("lock");
    return *handle;
}

void unlockHandle(PF_Handle handle) {
    live->log.push_back("unlock");
    // Copied now because the block is gone after dispose. Reads 4 bytes, so the handle must be at
    // least that large.
    std::memcpy(live->scratchAtUnlock, *handle, 4);
}

void disposeHandle(PF_Handle handle) {
    live->log.push_back("dispose");
    // The block goes first, while the slot still holds its address, and is cast back because
    // deleting through a void pointer is undefined.
    delete[] static_cast<unsigned char*>(*handle);
    delete handle;
}

PF_Err transferRect(PF_ProgPtr effect_ref, PF_Quality quality, PF_ModeFlags flags, PF_Field field,
                    const PF_Rect* src_rect, const PF_EffectWorld* src_world,
                    const PF_CompositeMode* mode, const PF_MaskWorld* mask, A_long x, A_long y,
                    PF_EffectWorld* dst) {
    live->log.push_back("transfer");
    // The mode is copied by value, as the caller's struct may not outlive the call; the other
    // pointers are kept so tests can compare addresses. No pixel is written.
    live->transfer = TestHost::Transfer{effect_ref, quality, flags, field, src_rect, src_world,
                                        *mode, mask, x, y, dst};
    return live->transferResult;
}

const PF_ColorParamSuite1 kColorSuite{getColor};
const PF_HandleSuite2 kHandleSuite{newHandle, lockHandle, unlockHandle, disposeHandle};
const PF_WorldTransformSuite1 kTransformSuite{transferRect};

SPErr acquireSuite(const char* name, A_long version, const void** suite) {
    const std::string n = name;
    // Logged before the lookup, so a refused request appears in the log as well, though only a
    // granted one raises the acquired count.
    live->log.push_back("acquire " + n);
    const void* found = nullptr;
    if (n == kPFColorParamSuite && version == 1) found = &kColorSuite;
    if (n == kPFHandleSuite && version == 2) found = &kHandleSuite;
    if (n == kPFWorldTransformSuite && version == 1) found = &kTransformSuite;
    if (!found) return 1;
    *suite = found;
    ++live->acquired;
    return kSPNoError;
}

SPErr releaseSuite(const char* name, A_long) {
    live->log.push_back(std::string("release ") + name);
    // Not checked here: a release too many takes the count below zero, which a test expecting 0
    // notices.
    --live->acquired;
    return kSPNoError;
}

PF_Err fill(PF_ProgPtr, const PF_Pixel* color, const PF_Rect* rect, PF_EffectWorld* world) {
    live->log.push_back("fill");
    // Accepts only the call that clears the whole world, with neither colour nor rectangle.
    if (color || rect) return PF_Err_BAD_CALLBACK_PARAM;
    for (A_long y = 0; y < world->height; ++y) {
        // Steps by rowbytes but writes only width × 4 bytes, so row padding stays as it was.
        std::memset(reinterpret_cast<unsigned char*>(world->data) + y * world->rowbytes, live->fillByte,
                    4 * static_cast<size_t>(world->width));
    }
    return PF_Err_NONE;
}

PF_Err pixelData8(PF_EffectWorld* world, PF_PixelPtr, PF_Pixel8** pixels) {
    live->log.push_back("pixels");
    *pixels = world->data;
    return PF_Err_NONE;
}

}  // namespace

TestHost::TestHost() {
    live = this;
    basic = SPBasicSuite{acquireSuite, releaseSuite};
    utils.fill = fill;
    utils.get_pixel_data8 = pixelData8;
    // These pointers lead into this same object, so a copy would still point at the original's
    // members.
    in.utils = &utils;
    in.pica_basicP = &basic;
    in.effect_ref = reinterpret_cast<PF_ProgPtr>(this);
    in.quality = PF_Quality_HI;
    in.field = PF_Field_UPPER;
    in.extent_hint = PF_Rect{1, 2, 30, 40};
    in.downsample_x = PF_RationalScale{1, 1};
    in.downsample_y = PF_RationalScale{1, 1};
}

TestHost::~TestHost() { live = nullptr; }

// Matches whole entries, so "acquire" alone does not find "acquire PF Handle Suite".
int TestHost::find(const std::string& text) const {
    const auto it = std::find(log.begin(), log.end(), text);
    return it == log.end() ? -1 : static_cast<int>(it - log.begin());
}

int TestHost::count(const std::string& text) const {
    return static_cast<int>(std::count(log.begin(), log.end(), text));
}

}  // namespace spanlet::test
