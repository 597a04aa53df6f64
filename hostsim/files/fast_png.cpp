// The fast PNG setting written directly: chunks and the zlib wrapper by hand, the deflate stream by zlib.
#include "files/fast_png.h"

#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

#include "files/image_hash.h"
#include "support/error.h"
#include "support/pixel_order.h"

namespace hostsim {

namespace {

// libpng's compression buffer: each IDAT chunk but the last holds exactly this much of the stream.
constexpr std::size_t kChunkBytes = 8192;
constexpr std::uint8_t kNoFilter = 0, kUpFilter = 2;
constexpr std::uint32_t kAdlerBase = 65521;
// Adler-32 lane sums are taken over this many 32-byte blocks before they are reduced: the largest
// lane prefix sum, 255 * 1024 * 1023 / 2, stays far below 2^32.
constexpr std::size_t kAdlerBlocks = 1024;

void putBigEndian(std::uint8_t* p, std::uint32_t v) {
    p[0] = std::uint8_t(v >> 24), p[1] = std::uint8_t(v >> 16), p[2] = std::uint8_t(v >> 8), p[3] = std::uint8_t(v);
}

// The zlib trailer's sum, as zlib's own adler32 gives it, in 32-byte blocks with one lane per
// byte position so that the compiler keeps the lanes in vector registers. The identity used:
// over n bytes x_k, a grows by the sum of x_k and b by n * a + the sum of (n - k) * x_k.
class Adler32 {
public:
    void add(const std::uint8_t* p, std::size_t n) {
        while (n >= 32) {
            const std::size_t blocks = std::min(n / 32, kAdlerBlocks);
            std::uint32_t sums[32] = {}, prefixes[32] = {};
            for (std::size_t c = 0; c < blocks; ++c) {
                for (int j = 0; j < 32; ++j) {
                    prefixes[j] += sums[j];
                    sums[j] += p[c * 32 + j];
                }
            }
            std::uint64_t total = 0, prefix = 0, weighted = 0;
            for (int j = 0; j < 32; ++j) {
                total += sums[j];
                prefix += prefixes[j];
                weighted += std::uint64_t(32 - j) * sums[j];
            }
            b_ = std::uint32_t((b_ + blocks * 32 * std::uint64_t(a_) + 32 * prefix + weighted) % kAdlerBase);
            a_ = std::uint32_t((a_ + total) % kAdlerBase);
            p += blocks * 32;
            n -= blocks * 32;
        }
        for (std::size_t i = 0; i < n; ++i) {
            a_ += p[i];
            b_ += a_;
        }
        a_ %= kAdlerBase;
        b_ %= kAdlerBase;
    }
    std::uint32_t value() const { return (b_ << 16) | a_; }

private:
    std::uint32_t a_ = 1, b_ = 0;
};

// PNG chunks into the file; the first write error is kept with the system's reason.
class ChunkWriter {
public:
    ChunkWriter(std::FILE* file, const std::string& name) : file_(file), name_(name) {}

    void write(const void* data, std::size_t size) {
        if (size > 0 && std::fwrite(data, 1, size, file_) != size) {
            throw Error("cannot write image '" + name_ + "': " + std::strerror(errno));
        }
    }
    void chunk(const char* type, const std::uint8_t* data, std::size_t size) {
        std::uint8_t head[8];
        putBigEndian(head, std::uint32_t(size));
        std::memcpy(head + 4, type, 4);
        uLong crc = crc32(0, head + 4, 4);
        if (size > 0) crc = crc32_z(crc, data, size);
        std::uint8_t tail[4];
        putBigEndian(tail, std::uint32_t(crc));
        write(head, 8);
        write(data, size);
        write(tail, 4);
    }

private:
    std::FILE* file_;
    const std::string& name_;
};

// libpng's choice for an image of dataSize filtered bytes: a smaller window when the whole image
// fits in one, never 8 bits (zlib refuses a raw 256-byte window).
int windowBits(std::size_t dataSize) {
    int bits = 15;
    if (dataSize <= 16384) {
        unsigned half = 1u << (bits - 1);
        while (dataSize + 262 <= half) {
            half >>= 1;
            --bits;
        }
    }
    return bits == 8 ? 9 : bits;
}

// The two bytes zlib puts first at level 1 (its "fastest" flags), with libpng's rewrite of the
// window size for small images after them.
void zlibHeader(std::uint8_t* out, int bits, std::size_t dataSize) {
    unsigned header = (Z_DEFLATED + unsigned(bits - 8) * 16) << 8;
    header += 31 - header % 31;
    unsigned cmf = header >> 8, flg = header & 0xFF;
    if (dataSize <= 16384 && cmf >> 4 <= 7) {
        unsigned info = cmf >> 4, half = 1u << (info + 7);
        if (dataSize <= half) {
            do {
                half >>= 1;
                --info;
            } while (info > 0 && dataSize <= half);
            cmf = (cmf & 0x0F) | (info << 4);
            flg &= 0xE0;
            flg += 0x1F - ((cmf << 8) + flg) % 0x1F;
        }
    }
    out[0] = std::uint8_t(cmf);
    out[1] = std::uint8_t(flg);
}

// The zlib stream cut into IDAT chunks: zlib writes straight into the chunk being filled.
class IdatStream {
public:
    explicit IdatStream(ChunkWriter& out) : out_(out), buffer_(kChunkBytes) {}

    void put(const std::uint8_t* data, std::size_t size) {
        while (size > 0) {
            const std::size_t n = std::min(size, kChunkBytes - used_);
            std::memcpy(buffer_.data() + used_, data, n);
            used_ += n, data += n, size -= n;
            if (used_ == kChunkBytes) emit();
        }
    }
    // Runs deflate over the input until it needs more (or, finishing, until the stream ends).
    void deflateInto(z_stream& z, int flush, const std::string& name) {
        for (;;) {
            z.next_out = buffer_.data() + used_;
            z.avail_out = uInt(kChunkBytes - used_);
            const int ret = deflate(&z, flush);
            used_ = kChunkBytes - z.avail_out;
            if (used_ == kChunkBytes) emit();
            if (ret == Z_STREAM_END) return;
            if (ret != Z_OK && ret != Z_BUF_ERROR) throw Error("cannot write image '" + name + "': zlib error " + std::to_string(ret));
            if (flush == Z_NO_FLUSH && z.avail_in == 0 && z.avail_out > 0) return;
        }
    }
    void finish() {
        if (used_ > 0) emit();
    }

private:
    void emit() {
        out_.chunk("IDAT", buffer_.data(), used_);
        used_ = 0;
    }
    ChunkWriter& out_;
    std::vector<std::uint8_t> buffer_;
    std::size_t used_ = 0;
};

// Owns zlib's raw deflate state: the wrapper (header and Adler-32) is written here, from sums
// taken while the rows are in the cache, instead of by zlib in a pass of its own.
struct RawDeflate {
    z_stream z{};
    bool open = false;
    explicit RawDeflate(int bits) { open = deflateInit2(&z, 1, Z_DEFLATED, -bits, 8, Z_RLE) == Z_OK; }
    ~RawDeflate() {
        if (open) deflateEnd(&z);
    }
};

std::vector<std::uint8_t> headerChunk(const PixelRows& rows) {
    std::vector<std::uint8_t> ihdr(13, 0);
    putBigEndian(ihdr.data(), std::uint32_t(rows.width));
    putBigEndian(ihdr.data() + 4, std::uint32_t(rows.height));
    ihdr[8] = 8;  // bits per channel
    ihdr[9] = 6;  // RGBA; compression, filter method and interlace stay 0
    return ihdr;
}

}  // namespace

void encodeFastPng(std::FILE* file, const PixelRows& rows, const std::string& name, FrameHasher* hasher) {
    const std::size_t rowBytes = std::size_t(rows.width) * 4;
    const std::size_t dataSize = rows.height * (rowBytes + 1);
    const int bits = windowBits(dataSize);
    RawDeflate deflater(bits);
    if (!deflater.open) throw Error("cannot write image '" + name + "': out of memory");
    ChunkWriter out(file, name);
    static const std::uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    out.write(kSignature, 8);
    const std::vector<std::uint8_t> ihdr = headerChunk(rows);
    out.chunk("IHDR", ihdr.data(), ihdr.size());

    IdatStream idat(out);
    std::uint8_t header[2];
    zlibHeader(header, bits, dataSize);
    idat.put(header, 2);
    // Two RGBA rows (this one and the one above, zero above the first) and the filtered row.
    std::vector<std::uint8_t> rgba(2 * rowBytes, 0), filtered(rowBytes + 1);
    // libpng drops Up for an image of one row; with nothing above, Up's bytes are None's anyway.
    filtered[0] = rows.height == 1 ? kNoFilter : kUpFilter;
    const std::uint8_t* above = rgba.data() + rowBytes;
    Adler32 adler;
    for (int y = 0; y < rows.height; ++y) {
        const std::uint8_t* src = rows.base + rows.rowbytes * std::size_t(y);
        const std::uint8_t* row = src;
        if (rows.order == PixelOrder::Argb) {
            std::uint8_t* into = rgba.data() + (y % 2 == 0 ? 0 : rowBytes);
            argbToRgba(src, into, std::size_t(rows.width));
            row = into;
        }
        std::uint8_t* f = filtered.data() + 1;
        for (std::size_t i = 0; i < rowBytes; ++i) f[i] = std::uint8_t(row[i] - above[i]);
        if (hasher) hasher->addRgba(row, rowBytes);
        adler.add(filtered.data(), filtered.size());
        deflater.z.next_in = filtered.data();
        deflater.z.avail_in = uInt(filtered.size());
        idat.deflateInto(deflater.z, Z_NO_FLUSH, name);
        above = row;
    }
    deflater.z.avail_in = 0;
    idat.deflateInto(deflater.z, Z_FINISH, name);
    std::uint8_t trailer[4];
    putBigEndian(trailer, adler.value());
    idat.put(trailer, 4);
    idat.finish();
    out.chunk("IEND", nullptr, 0);
}

}  // namespace hostsim
