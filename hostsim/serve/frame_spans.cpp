// Row spans of a frame's pixels that are not transparent black, as they are or run-length coded.
#include "serve/frame_spans.h"

#include <bit>
#include <cstring>

namespace hostsim {

namespace {

// Zero pixels that stay inside a span rather than end it: a new span costs 8 bytes, two pixels.
constexpr int kJoinGap = 2;
// A run this long or longer is sent as one pixel and its count: two words instead of three or more.
constexpr std::size_t kShortestRun = 3;

std::uint32_t rawAt(const std::uint8_t* row, int x) {
    std::uint32_t v;
    std::memcpy(&v, row + 4 * std::size_t(x), 4);
    return v;
}

// The pixel's word, straight-alpha R, G, B, A from the lowest byte: the bytes as they are for
// RGBA rows, turned a byte for the host's ARGB ones.
std::uint32_t wordOf(std::uint32_t raw, PixelOrder order) {
    if (order == PixelOrder::Rgba) return raw;
    return std::rotr(raw, 8);
}

// Past the transparent stretch at x: sixteen pixels at a time, which are most of a frame (OR-ing
// the block's eight words is one vector instruction's work), then one at a time.
int skipZeros(const std::uint8_t* row, int x, int width) {
    while (x + 16 <= width) {
        std::uint64_t block[8];
        std::memcpy(block, row + 4 * std::size_t(x), sizeof block);
        std::uint64_t any = 0;
        for (std::uint64_t w : block) any |= w;
        if (any) break;
        x += 16;
    }
    while (x < width && rawAt(row, x) == 0) ++x;
    return x;
}

// How far the pixels equal to the one at x go.
int runFrom(const std::uint8_t* row, int x, int width) {
    const std::uint32_t v = rawAt(row, x);
    int end = x + 1;
    while (end < width && rawAt(row, end) == v) ++end;
    return end - x;
}

// A span starting at x ends before a run of more than kJoinGap zeros, or of zeros that reach the
// row's end. Calls take(raw, count) for each run of equal pixels in it; returns where it ends.
template <class Take>
int spanFrom(const std::uint8_t* row, int x, int width, Take&& take) {
    while (x < width) {
        const int n = runFrom(row, x, width);
        const std::uint32_t v = rawAt(row, x);
        if (v == 0 && (n > kJoinGap || x + n == width)) break;
        take(v, n);
        x += n;
    }
    return x;
}

// Words out as little-endian bytes, as the page's typed arrays read them.
std::vector<std::uint8_t> littleEndian(const std::vector<std::uint32_t>& words) {
    std::vector<std::uint8_t> out(4 * words.size());
    if constexpr (std::endian::native == std::endian::little) {
        if (!words.empty()) std::memcpy(out.data(), words.data(), out.size());
    } else {
        for (std::size_t i = 0; i < words.size(); ++i) {
            for (int b = 0; b < 4; ++b) out[4 * i + b] = std::uint8_t(words[i] >> (8 * b));
        }
    }
    return out;
}

// Packets of one span: a run of kShortestRun or more as its count and one pixel, anything
// shorter gathered into a literal packet with its pixels as they are.
class Packets {
public:
    Packets(std::vector<std::uint32_t>& out, PixelOrder order) : out_(out), order_(order) {}

    void take(std::uint32_t raw, int count) {
        const std::uint32_t word = wordOf(raw, order_);
        if (std::size_t(count) >= kShortestRun) {
            literal_ = kNone;
            out_.push_back(std::uint32_t(count) << 1 | 1);
            out_.push_back(word);
            return;
        }
        if (literal_ == kNone) {
            literal_ = out_.size();
            out_.push_back(0);
        }
        out_[literal_] += std::uint32_t(count) << 1;
        out_.insert(out_.end(), std::size_t(count), word);
    }

    // A span ends: its last literal is closed.
    void end() { literal_ = kNone; }

private:
    static constexpr std::size_t kNone = std::size_t(-1);
    std::vector<std::uint32_t>& out_;
    PixelOrder order_;
    std::size_t literal_ = kNone;
};

}  // namespace

std::vector<std::uint8_t> spansBytes(const PixelRows& rows) {
    std::vector<std::uint32_t> spans;  // first pixel, length
    std::vector<std::uint32_t> pixels;
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* row = rows.base + std::size_t(y) * rows.rowbytes;
        for (int x = skipZeros(row, 0, rows.width); x < rows.width; x = skipZeros(row, x, rows.width)) {
            const int start = x;
            x = spanFrom(row, x, rows.width, [&](std::uint32_t raw, int count) {
                pixels.insert(pixels.end(), std::size_t(count), wordOf(raw, rows.order));
            });
            spans.push_back(std::uint32_t(std::size_t(y) * rows.width + start));
            spans.push_back(std::uint32_t(x - start));
        }
    }
    std::vector<std::uint32_t> words{std::uint32_t(spans.size() / 2)};
    words.insert(words.end(), spans.begin(), spans.end());
    words.insert(words.end(), pixels.begin(), pixels.end());
    return littleEndian(words);
}

std::vector<std::uint8_t> runsBytes(const PixelRows& rows) {
    std::vector<std::uint32_t> spans;
    std::vector<std::uint32_t> packets;
    Packets out(packets, rows.order);
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* row = rows.base + std::size_t(y) * rows.rowbytes;
        for (int x = skipZeros(row, 0, rows.width); x < rows.width; x = skipZeros(row, x, rows.width)) {
            const int start = x;
            x = spanFrom(row, x, rows.width, [&](std::uint32_t raw, int count) { out.take(raw, count); });
            out.end();
            spans.push_back(std::uint32_t(std::size_t(y) * rows.width + start));
            spans.push_back(std::uint32_t(x - start));
        }
    }
    std::vector<std::uint32_t> words{std::uint32_t(spans.size() / 2)};
    words.insert(words.end(), spans.begin(), spans.end());
    words.push_back(std::uint32_t(packets.size()));
    words.insert(words.end(), packets.begin(), packets.end());
    return littleEndian(words);
}

}  // namespace hostsim
