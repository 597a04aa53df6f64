// ARGB to RGBA a word at a time.
#include "support/pixel_order.h"

#include <bit>
#include <cstring>

namespace hostsim {

void argbToRgba(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        // In memory A R G B; as a little-endian word that is A | R << 8 | G << 16 | B << 24, and
        // R G B A is the word rotated right by 8. Big-endian words are the same bytes the other way.
        if constexpr (std::endian::native == std::endian::little) {
            v = (v >> 8) | (v << 24);
        } else {
            v = (v << 8) | (v >> 24);
        }
        std::memcpy(dst + 4 * i, &v, 4);
    }
}

void argbToBgra(const std::uint8_t* src, std::uint8_t* dst, std::size_t pixels) {
    for (std::size_t i = 0; i < pixels; ++i) {
        std::uint32_t v;
        std::memcpy(&v, src + 4 * i, 4);
        v = __builtin_bswap32(v);
        std::memcpy(dst + 4 * i, &v, 4);
    }
}

}  // namespace hostsim
