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

// Calls visit(first, pixels, count) for every span in row order: its first pixel as y * width + x,
// and its pixels as straight-alpha RGBA words (R in the lowest byte).
template <class Visit>
void forEachSpan(const PixelRows& rows, Visit&& visit) {
    std::vector<std::uint32_t> words;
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
            words.resize(std::size_t(end - start));
            const std::uint8_t* p = row + 4 * std::size_t(start);
            for (std::size_t i = 0; i < words.size(); ++i, p += 4) {
                const bool rgba = rows.order == PixelOrder::Rgba;
                words[i] = rgba ? (std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24)
                                : (std::uint32_t(p[1]) | std::uint32_t(p[2]) << 8 | std::uint32_t(p[3]) << 16 | std::uint32_t(p[0]) << 24);
            }
            visit(std::uint32_t(std::size_t(y) * rows.width + start), words.data(), words.size());
        }
    }
}

// A run this long or longer is sent as one pixel and its count: two words instead of three or more.
constexpr std::size_t kShortestRun = 3;

std::size_t runAt(const std::uint32_t* px, std::size_t i, std::size_t n) {
    std::size_t j = i + 1;
    while (j < n && px[j] == px[i]) ++j;
    return j - i;
}

// A span's pixels as packets: (count << 1 | 1) and the pixel repeated, or (count << 1) and the
// count pixels as they are.
void putPackets(std::vector<std::uint32_t>& out, const std::uint32_t* px, std::size_t n) {
    std::size_t i = 0;
    while (i < n) {
        const std::size_t run = runAt(px, i, n);
        if (run >= kShortestRun) {
            out.push_back(std::uint32_t(run << 1 | 1));
            out.push_back(px[i]);
            i += run;
            continue;
        }
        const std::size_t start = i;
        while (i < n && runAt(px, i, n) < kShortestRun) ++i;
        out.push_back(std::uint32_t((i - start) << 1));
        out.insert(out.end(), px + start, px + i);
    }
}

std::vector<std::uint8_t> littleEndian(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> out;
    out.reserve(4 * words.size());
    for (std::uint32_t v : words) put32(out, v);
    return out;
}

}  // namespace

std::vector<std::uint8_t> spansBytes(const PixelRows& rows) {
    std::vector<std::uint32_t> spans;  // first pixel, length
    std::vector<std::uint32_t> pixels;
    forEachSpan(rows, [&](std::uint32_t first, const std::uint32_t* px, std::size_t n) {
        spans.push_back(first);
        spans.push_back(std::uint32_t(n));
        pixels.insert(pixels.end(), px, px + n);
    });
    std::vector<std::uint32_t> words{std::uint32_t(spans.size() / 2)};
    words.insert(words.end(), spans.begin(), spans.end());
    words.insert(words.end(), pixels.begin(), pixels.end());
    return littleEndian(words);
}

std::vector<std::uint8_t> runsBytes(const PixelRows& rows) {
    std::vector<std::uint32_t> spans;
    std::vector<std::uint32_t> packets;
    forEachSpan(rows, [&](std::uint32_t first, const std::uint32_t* px, std::size_t n) {
        spans.push_back(first);
        spans.push_back(std::uint32_t(n));
        putPackets(packets, px, n);
    });
    std::vector<std::uint32_t> words{std::uint32_t(spans.size() / 2)};
    words.insert(words.end(), spans.begin(), spans.end());
    words.push_back(std::uint32_t(packets.size()));
    words.insert(words.end(), packets.begin(), packets.end());
    return littleEndian(words);
}

}  // namespace hostsim
