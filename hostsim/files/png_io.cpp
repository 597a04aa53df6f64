// PNG reading and writing with libpng, a row at a time; errors come back as messages naming the file.
#include "files/png_io.h"

#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "files/atomic_file.h"
#include "files/fast_png.h"
#include "files/image_hash.h"
#include "support/error.h"
#include "support/fresh_pages.h"

namespace hostsim {

namespace {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports through longjmp; the first reason is kept here and the jump target returns false.
// Our read and write callbacks put the system's reason here before they fail.
struct PngIo {
    std::FILE* file = nullptr;
    std::string message;
};

// Takes no std::string: the longjmp would skip a temporary's destructor.
void fail(png_structp png, const char* why) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    if (io->message.empty()) io->message = why;
    png_error(png, why);
}

void onPngError(png_structp png, png_const_charp message) {
    auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
    if (io && io->message.empty()) io->message = message ? message : "libpng error";
    png_longjmp(png, 1);
}

void onPngWarning(png_structp, png_const_charp) {}

void readData(png_structp png, png_bytep data, std::size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (std::fread(data, 1, length, io->file) != length) {
        fail(png, std::ferror(io->file) ? std::strerror(errno) : "the file ends before its image does (truncated)");
    }
}

void writeData(png_structp png, png_bytep data, std::size_t length) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, io->file) != length) fail(png, std::strerror(errno));
}

void flushData(png_structp png) {
    auto* io = static_cast<PngIo*>(png_get_io_ptr(png));
    if (std::fflush(io->file) != 0) fail(png, std::strerror(errno));
}

// Owns libpng's structures for one read or one write.
struct ReadStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit ReadStruct(PngIo& io) {
        png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &io, onPngError, onPngWarning);
        info = png ? png_create_info_struct(png) : nullptr;
        if (info) png_set_read_fn(png, &io, readData);
    }
    ~ReadStruct() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct WriteStruct {
    png_structp png = nullptr;
    png_infop info = nullptr;
    explicit WriteStruct(PngIo& io) {
        png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &io, onPngError, onPngWarning);
        info = png ? png_create_info_struct(png) : nullptr;
        if (info) png_set_write_fn(png, &io, writeData, flushData);
    }
    ~WriteStruct() { png_destroy_write_struct(&png, &info); }
};

std::string sizeText(std::uint32_t w, std::uint32_t h) { return std::to_string(w) + "x" + std::to_string(h); }

// Past the signature: the header read, the declared size checked before anything is allocated.
bool readHeader(png_structp png, png_infop info) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    const std::uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    if (w > std::uint32_t(kLargestFrameSide) || h > std::uint32_t(kLargestFrameSide)) {
        auto* io = static_cast<PngIo*>(png_get_error_ptr(png));
        io->message = "it declares " + sizeText(w, h) + " pixels, more than the largest frame, " +
                      sizeText(kLargestFrameSide, kLargestFrameSide);
        png_error(png, "too large");
    }
    return true;
}

// What decoding needs beyond libpng's own, owned outside the longjmp's reach.
struct DecodeBuffers {
    std::vector<std::uint8_t> row;
    std::vector<std::uint32_t> columns;  // image column of each row pixel
    FrameBytes whole;                    // an interlaced image
    std::vector<png_bytep> pointers;
};

// One row of RGBA image pixels into the rows' order, column by column as the scale picks them.
void scaleRow(const std::uint8_t* image, std::uint8_t* out, const std::vector<std::uint32_t>& columns, bool same,
              PixelOrder order) {
    if (order == PixelOrder::Rgba && same) {
        std::memcpy(out, image, columns.size() * 4);
        return;
    }
    for (std::size_t x = 0; x < columns.size(); ++x) {
        const std::uint8_t* p = image + 4 * std::size_t(same ? std::uint32_t(x) : columns[x]);
        std::uint8_t* q = out + 4 * x;
        if (order == PixelOrder::Rgba) {
            std::memcpy(q, p, 4);
        } else {
            q[0] = p[3];
            q[1] = p[0];
            q[2] = p[1];
            q[3] = p[2];
        }
    }
}

bool decode(png_structp png, png_infop info, const PixelRows& rows, DecodeBuffers& b) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    // Always RGBA out of libpng (its swap-alpha does not reach an added filler); ARGB rows are
    // converted as they are placed.
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const std::uint32_t w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    const std::size_t imageRow = std::size_t(w) * 4;
    b.columns.resize(std::size_t(rows.width));
    for (int x = 0; x < rows.width; ++x) b.columns[std::size_t(x)] = std::uint32_t(std::uint64_t(x) * w / rows.width);
    const bool same = std::uint32_t(rows.width) == w;
    if (passes > 1) {
        b.whole = FrameBytes(imageRow * h);
        for (std::uint32_t y = 0; y < h; ++y) b.pointers.push_back(b.whole.data() + imageRow * y);
        png_read_image(png, b.pointers.data());
    } else {
        b.row.resize(imageRow);
    }
    int next = 0;  // the next row to fill: rows y with y * h / height == source row
    for (std::uint32_t sy = 0; sy < h; ++sy) {
        const std::uint8_t* source = passes > 1 ? b.pointers[sy] : b.row.data();
        if (passes == 1) png_read_row(png, b.row.data(), nullptr);
        for (; next < rows.height && std::uint64_t(next) * h / rows.height == sy; ++next) {
            scaleRow(source, rows.base + rows.rowbytes * std::size_t(next), b.columns, same, rows.order);
        }
    }
    png_read_end(png, nullptr);
    return true;
}

// Opens path and checks the signature; then the header through libpng.
File openPng(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) throw Error("cannot read image '" + path + "': " + std::strerror(errno));
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, f.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        throw Error("cannot read image '" + path + "': not a PNG file");
    }
    return f;
}

void header(const std::string& path, PngIo& io, ReadStruct& s) {
    if (!s.info) throw Error("cannot read image '" + path + "': out of memory");
    if (!readHeader(s.png, s.info)) throw Error("cannot read image '" + path + "': " + io.message);
}

void compress(png_structp png, PngCompression c) {
    switch (c) {
        case PngCompression::Fast:
            // Frames are mostly runs of one colour: run-length matches find them at a fraction of
            // the cost of a full search, and Up makes a row like the one above it all zeroes.
            png_set_compression_level(png, 1);
            png_set_compression_strategy(png, Z_RLE);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
            break;
        case PngCompression::Default: break;
        case PngCompression::Small:
            png_set_compression_level(png, 9);
            png_set_compression_mem_level(png, 9);
            png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_ALL_FILTERS);
            break;
    }
}

bool encode(png_structp png, png_infop info, const PixelRows& rows, PngCompression c) {
    if (setjmp(png_jmpbuf(png))) return false;
    compress(png, c);
    png_set_IHDR(png, info, png_uint_32(rows.width), png_uint_32(rows.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    if (rows.order == PixelOrder::Argb) png_set_swap_alpha(png);
    for (int y = 0; y < rows.height; ++y) png_write_row(png, rows.base + rows.rowbytes * std::size_t(y));
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

PixelRows rowsOf(const Image& image) {
    return PixelRows{const_cast<std::uint8_t*>(image.rgba.data()), std::size_t(image.width) * 4, image.width,
                     image.height, PixelOrder::Rgba};
}

PngCompression parsePngCompression(const std::string& text) {
    if (text == "fast") return PngCompression::Fast;
    if (text == "default") return PngCompression::Default;
    if (text == "small") return PngCompression::Small;
    throw Error("PNG compression \"" + text + "\" is not one of fast, default or small");
}

PngSize readPngSize(const std::string& path) {
    File f = openPng(path);
    PngIo io{f.get(), {}};
    ReadStruct s(io);
    header(path, io, s);
    return PngSize{int(png_get_image_width(s.png, s.info)), int(png_get_image_height(s.png, s.info))};
}

void readPngInto(const std::string& path, const PixelRows& rows) {
    File f = openPng(path);
    PngIo io{f.get(), {}};
    ReadStruct s(io);
    header(path, io, s);
    if (rows.width <= 0 || rows.height <= 0) return;
    DecodeBuffers buffers;
    if (!decode(s.png, s.info, rows, buffers)) throw Error("cannot read image '" + path + "': " + io.message);
}

Image readPng(const std::string& path) {
    const PngSize size = readPngSize(path);
    Image image{size.width, size.height, {}};
    image.rgba.resize(std::size_t(size.width) * size.height * 4);
    readPngInto(path, rowsOf(image));
    return image;
}

void encodePng(std::FILE* file, const PixelRows& rows, PngCompression compression, const std::string& name,
               FrameHasher* hasher) {
    if (rows.width <= 0 || rows.height <= 0 || !rows.base || rows.rowbytes < std::size_t(rows.width) * 4) {
        throw Error("cannot write image '" + name + "': a PNG needs at least one pixel, the image is " +
                    std::to_string(rows.width) + "x" + std::to_string(rows.height));
    }
    // The same bytes as libpng at these settings, in one pass over each row instead of four.
    if (compression == PngCompression::Fast) return encodeFastPng(file, rows, name, hasher);
    if (hasher) hasher->addRows(rows);
    PngIo io{file, {}};
    WriteStruct s(io);
    if (!s.info) throw Error("cannot write image '" + name + "': out of memory");
    if (!encode(s.png, s.info, rows, compression)) throw Error("cannot write image '" + name + "': " + io.message);
}

void writePng(const std::string& path, const PixelRows& rows, PngCompression compression, FrameHasher* hasher) {
    if (rows.width <= 0 || rows.height <= 0) encodePng(nullptr, rows, compression, path);  // throws, nothing made
    writeFileSafely(path, [&](std::FILE* f) { encodePng(f, rows, compression, path, hasher); });
}

void writePng(const std::string& path, const Image& image, PngCompression compression) {
    if (image.rgba.size() != std::size_t(image.width) * image.height * 4) {
        throw Error("cannot write image '" + path + "': the image is " + std::to_string(image.width) + "x" +
                    std::to_string(image.height) + " but holds " + std::to_string(image.rgba.size()) + " bytes");
    }
    writePng(path, rowsOf(image), compression);
}

}  // namespace hostsim
