// XXH3-64: fast enough to hash every frame of a render without showing in its time.
#include "files/image_hash.h"

#include <xxhash.h>

#include <cstdint>
#include <new>
#include <vector>

#include "support/hex_text.h"
#include "support/pixel_order.h"

namespace hostsim {

namespace {

// Hashes frames either in one call over a packed buffer or piece by piece through a streaming
// state that is created, reset, updated and digested. Both paths agree because XXH3 depends on the
// byte sequence, not on how it was split.
std::string hex(XXH64_hash_t h) { return hexDigits(h, 16); }

XXH3_state_t* state(void* p) { return static_cast<XXH3_state_t*>(p); }

}  // namespace

FrameHasher::FrameHasher() : state_(XXH3_createState()) {
    if (!state_) throw std::bad_alloc();
    // A new state must be reset before its first update.
    XXH3_64bits_reset(state(state_));
}

FrameHasher::~FrameHasher() { XXH3_freeState(state(state_)); }

void FrameHasher::addRgba(const std::uint8_t* bytes, std::size_t size) { XXH3_64bits_update(state(state_), bytes, size); }

// Digesting leaves the state unchanged, so more rows can follow.
std::string FrameHasher::text() const { return hex(XXH3_64bits_digest(state(state_))); }

std::string contentHash(const void* data, std::size_t size) { return hex(XXH3_64bits(data, size)); }

// Width and height are not hashed: 2x1 and 1x2 images with equal bytes match.
std::string frameHash(const Image& image) { return contentHash(image.rgba.data(), image.rgba.size()); }

void FrameHasher::addRows(const PixelRows& rows) {
    std::vector<std::uint8_t> row(rows.order == PixelOrder::Argb ? std::size_t(rows.width) * 4 : 0);
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* src = rows.base + std::size_t(y) * rows.rowbytes;
        if (rows.order == PixelOrder::Argb) {
            argbToRgba(src, row.data(), std::size_t(rows.width));
            src = row.data();
        }
        // Width times 4, not rowbytes, keeps padding out: 2 pixels add 8 bytes even at a stride of
        // 16.
        addRgba(src, std::size_t(rows.width) * 4);
    }
}

std::string frameHash(const PixelRows& rows) {
    FrameHasher hasher;
    hasher.addRows(rows);
    return hasher.text();
}

}  // namespace hostsim
