// XXH3-64: fast enough to hash every frame of a render without showing in its time.
#include "files/image_hash.h"

#include <xxhash.h>

#include <cstdint>
#include <new>
#include <vector>

#include "support/hex_text.h"

namespace hostsim {

namespace {

std::string hex(XXH64_hash_t h) { return hexDigits(h, 16); }

// Frees the streaming state on every path.
struct StateGuard {
    XXH3_state_t* state = XXH3_createState();
    ~StateGuard() { XXH3_freeState(state); }
};

}  // namespace

std::string contentHash(const void* data, std::size_t size) { return hex(XXH3_64bits(data, size)); }

std::string frameHash(const Image& image) { return contentHash(image.rgba.data(), image.rgba.size()); }

std::string frameHash(const PixelRows& rows) {
    StateGuard guard;
    if (!guard.state) throw std::bad_alloc();
    XXH3_64bits_reset(guard.state);
    std::vector<std::uint8_t> row(std::size_t(rows.width) * 4);
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* src = rows.base + std::size_t(y) * rows.rowbytes;
        if (rows.order == PixelOrder::Rgba) {
            XXH3_64bits_update(guard.state, src, row.size());
            continue;
        }
        for (int x = 0; x < rows.width; ++x) {
            const std::uint8_t* p = src + 4 * x;
            row[4 * x] = p[1], row[4 * x + 1] = p[2], row[4 * x + 2] = p[3], row[4 * x + 3] = p[0];
        }
        XXH3_64bits_update(guard.state, row.data(), row.size());
    }
    return hex(XXH3_64bits_digest(guard.state));
}

}  // namespace hostsim
