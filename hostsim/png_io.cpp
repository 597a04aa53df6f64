// PNG reading and writing with libpng; errors come back as messages naming the file.
#include "png_io.h"

#include <png.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "atomic_file.h"
#include "error.h"

namespace hostsim {

namespace {

// Reads PNG files into 8-bit RGBA images and writes such images back. readPng and writePng own the
// file, the message text, the row list and the libpng structures, while decode and encode hold the
// setjmp point and the libpng calls that may jump. A libpng error passes through onPngError, which
// keeps the message and jumps, so decode or encode returns false; the caller then destroys the
// structures and throws.
struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// libpng reports through longjmp by default; its message is kept and the jump target throws.
struct PngMessages {
    std::string text;
};

void onPngError(png_structp png, png_const_charp message) {
    auto* messages = static_cast<PngMessages*>(png_get_error_ptr(png));
    if (messages) messages->text = message ? message : "libpng error";
    // libpng requires that an error handler does not return, so this jump is the only way out.
    png_longjmp(png, 1);
}

// Replaces libpng's default handler, which would print warnings to stderr.
void onPngWarning(png_structp, png_const_charp) {}


// Everything between setjmp and a longjmp lives in the caller, so the jump skips no destructor.
bool decode(png_structp png, png_infop info, std::FILE* f, Image& image, std::vector<png_bytep>& rows) {
    // setjmp gives 0 on the first pass; a later error lands here again with a non-zero value.
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    // readPng has already consumed the 8 signature bytes, so libpng must not look for them.
    png_set_sig_bytes(png, 8);
    png_read_info(png, info);
    // Tested before the buffer is sized: at the limit, 30000 x 30000 x 4 is already 3.6 billion
    // bytes.
    if (png_get_image_width(png, info) > 30000 || png_get_image_height(png, info) > 30000) {
        png_error(png, "larger than 30000x30000 pixels");
    }
    // Together these bring palette, grey, 16-bit and alpha-less images to four 8-bit channels; the
    // 0xFF filler makes images without alpha opaque.
    png_set_expand(png);
    png_set_strip_16(png);
    png_set_gray_to_rgb(png);
    png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(png);
    // Must follow the transformations, so that libpng delivers rows in the four-byte layout the
    // buffer is sized for.
    png_read_update_info(png, info);
    image.width = int(png_get_image_width(png, info));
    image.height = int(png_get_image_height(png, info));
    image.rgba.resize(std::size_t(image.width) * image.height * 4);
    // The pointers lead into rgba, so it must not be resized after this. At width 3, row 2 starts
    // at byte 24.
    for (int y = 0; y < image.height; ++y) rows.push_back(image.rgba.data() + std::size_t(y) * image.width * 4);
    png_read_image(png, rows.data());
    png_read_end(png, nullptr);
    return true;
}

bool encode(png_structp png, png_infop info, std::FILE* f, const Image& image, std::vector<png_bytep>& rows) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, f);
    png_set_IHDR(png, info, png_uint_32(image.width), png_uint_32(image.height), 8, PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        // libpng's row type is not const, though writing only reads the pixels.
        rows.push_back(const_cast<png_bytep>(image.rgba.data()) + std::size_t(y) * image.width * 4);
    }
    png_write_image(png, rows.data());
    png_write_end(png, nullptr);
    return true;
}

}  // namespace

Image readPng(const std::string& path) {
    File f(std::fopen(path.c_str(), "rb"));
    if (!f) throw Error("cannot read image '" + path + "': " + std::strerror(errno));
    unsigned char signature[8];
    if (std::fread(signature, 1, 8, f.get()) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        throw Error("cannot read image '" + path + "': not a PNG file");
    }
    PngMessages messages;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &messages, onPngError, onPngWarning);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failed allocations, since info stays null when png is null.
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        throw Error("cannot read image '" + path + "': out of memory");
    }
    Image image;
    std::vector<png_bytep> rows;
    bool ok = decode(png, info, f.get(), image, rows);
    // Destroyed before ok is tested, so success and failure both release the structures.
    png_destroy_read_struct(&png, &info, nullptr);
    if (!ok) throw Error("cannot read image '" + path + "': " + messages.text);
    return image;
}

void writePng(const std::string& path, const Image& image) {
    // The buffer must match the size exactly, as encode computes row addresses from it: a 2x2
    // image needs 16 bytes.
    if (image.width <= 0 || image.height <= 0 || image.rgba.size() != std::size_t(image.width) * image.height * 4) {
        throw Error("cannot write image '" + path + "': a PNG needs at least one pixel, the image is " +
                    std::to_string(image.width) + "x" + std::to_string(image.height));
    }
    writeFileSafely(path, [&](std::FILE* f) {
        PngMessages messages;
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &messages, onPngError, onPngWarning);
        png_infop info = png ? png_create_info_struct(png) : nullptr;
        if (!info) {
            png_destroy_write_struct(&png, nullptr);
            throw Error("cannot write image '" + path + "': out of memory");
        }
        std::vector<png_bytep> rows;
        bool ok = encode(png, info, f, image, rows);
        png_destroy_write_struct(&png, &info);
        if (!ok) throw Error("cannot write image '" + path + "': " + messages.text);
    });
}

}  // namespace hostsim
