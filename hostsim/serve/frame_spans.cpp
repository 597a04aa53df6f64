// Row spans of a frame's pixels that are not transparent black.
#include "serve/frame_spans.h"

#include <cstring>

namespace hostsim {

namespace {

// Zero pixels that stay inside a span rather than end it: a new span costs 8 bytes, two pixels.
constexpr int kJoinGap = 2;

bool zeroAt(const std::uint8_t* row, int x) {
    std::uint32_t v;
    std::memcpy(&v, row + 4 * std::size_t(x), 4);
    return v == 0;
}

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(std::uint8_t(v >> shift));
}

}  // namespace

std::vector<std::uint8_t> spansBytes(const PixelRows& rows) {
    std::vector<std::uint32_t> spans;  // first pixel, length
    std::vector<std::uint8_t> pixels;
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* row = rows.base + std::size_t(y) * rows.rowbytes;
        int x = 0;
        while (x < rows.width) {
            // Sixteen pixels at a time over the transparent stretches, which are most of a frame:
            // OR-ing the block's eight words is one vector instruction's work.
            while (x + 16 <= rows.width) {
                std::uint64_t block[8];
                std::memcpy(block, row + 4 * std::size_t(x), sizeof block);
                std::uint64_t any = 0;
                for (std::uint64_t w : block) any |= w;
                if (any) break;
                x += 16;
            }
            while (x < rows.width && zeroAt(row, x)) ++x;
            if (x == rows.width) break;
            const int start = x;
            int end = x + 1;
            for (x = end; x < rows.width; ++x) {
                if (!zeroAt(row, x)) end = x + 1;
                else if (x - end + 1 > kJoinGap) break;
            }
            spans.push_back(std::uint32_t(std::size_t(y) * rows.width + start));
            spans.push_back(std::uint32_t(end - start));
            const std::uint8_t* p = row + 4 * std::size_t(start);
            const std::uint8_t* last = row + 4 * std::size_t(end);
            if (rows.order == PixelOrder::Rgba) {
                pixels.insert(pixels.end(), p, last);
            } else {
                for (; p < last; p += 4) pixels.insert(pixels.end(), {p[1], p[2], p[3], p[0]});
            }
        }
    }
    std::vector<std::uint8_t> out;
    out.reserve(4 + 4 * spans.size() + pixels.size());
    put32(out, std::uint32_t(spans.size() / 2));
    for (std::uint32_t v : spans) put32(out, v);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

}  // namespace hostsim
