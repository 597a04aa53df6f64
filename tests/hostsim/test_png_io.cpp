// PNG in and out: exact bytes at every compression, every input format, rows scaled and padded,
// hostile files refused before their memory is committed, write errors with the system's reason.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "files/image_hash.h"
#include "render/frame_render.h"
#include "support.h"

namespace hostsim {
namespace {

// Colour under zero alpha and odd alphas must come back untouched: nothing premultiplies.
Image sample(int width, int height) {
    Image image{width, height, {}};
    for (int i = 0; i < width * height; ++i) {
        image.rgba.insert(image.rgba.end(),
                          {std::uint8_t(i * 37), std::uint8_t(255 - i), std::uint8_t(i * i), std::uint8_t(i * 11 % 256)});
    }
    return image;
}

TEST(Png, EveryCompressionWritesTheSameBytesFromImagesAndPaddedWorlds) {
    test::ScratchDir dir;
    const Image image = sample(7, 5);
    World world;
    makeWorld(world, 7, 5, 12);
    for (int y = 0; y < 5; ++y) {
        for (int x = 0; x < 7; ++x) {
            const std::uint8_t* p = &image.rgba[(std::size_t(y) * 7 + x) * 4];
            reinterpret_cast<PF_Pixel*>(world.bytes.data() + std::size_t(y) * world.def.rowbytes)[x] =
                PF_Pixel{p[3], p[0], p[1], p[2]};
        }
    }
    for (const char* level : {"fast", "default", "small"}) {
        const PngCompression c = parsePngCompression(level);
        writePng(dir.file("image.png"), image, c);
        writePng(dir.file("world.png"), rowsOf(world), c);
        EXPECT_EQ(readPng(dir.file("image.png")).rgba, image.rgba) << level;
        EXPECT_EQ(readPng(dir.file("world.png")).rgba, image.rgba) << level;
    }
    EXPECT_THROW(parsePngCompression("best"), Error);
}

// libpng itself at the fast setting, into memory: what the fast encoder must write byte for byte.
std::string libpngFast(const Image& image) {
    std::string bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(
        png, &bytes,
        [](png_structp p, png_bytep data, std::size_t n) {
            static_cast<std::string*>(png_get_io_ptr(p))->append(reinterpret_cast<const char*>(data), n);
        },
        nullptr);
    png_set_compression_level(png, 1);
    png_set_compression_strategy(png, Z_RLE);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
    png_set_IHDR(png, info, image.width, image.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < image.height; ++y) {
        png_write_row(png, const_cast<png_bytep>(image.rgba.data() + std::size_t(y) * image.width * 4));
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return bytes;
}

std::string encodedInMemory(const PixelRows& rows, FrameHasher* hasher) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* f = open_memstream(&data, &size);
    encodePng(f, rows, PngCompression::Fast, "memory", hasher);
    std::fclose(f);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

// The fast encoder writes what libpng writes at the same settings, from RGBA images and from the
// host's padded ARGB rows, and hashes the rows as frameHash does. The sizes cross libpng's small
// image window (16384 filtered bytes) and its 8 KiB chunks; noise makes zlib store blocks and
// slide its window; a frame mostly transparent is what ranges write.
TEST(Png, FastEncoderWritesLibpngsBytesAndTheFrameHash) {
    std::uint32_t seed = 12345;
    auto noise = [&seed](int, int) {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    auto stroke = [](int x, int y) -> std::uint32_t {
        const int d = std::abs(y - 300 - x / 4);
        return d < 6 ? 0xFF808080u - std::uint32_t(d) * 0x2A000000u : 0;
    };
    auto ramp = [](int x, int y) { return std::uint32_t(x * 37 + y * 11) * 0x01010101u ^ std::uint32_t(y << 24); };
    const struct Case {
        const char* name;
        int width, height;
        std::function<std::uint32_t(int, int)> pixel;  // R, G, B, A from the low byte up
    } cases[] = {
        {"one pixel", 1, 1, noise},
        {"tiny, smallest window", 3, 2, ramp},
        {"small window", 8, 8, ramp},
        {"just inside the small window", 32, 127, noise},
        {"just outside it", 32, 128, noise},
        {"noise, stored blocks", 1920, 1080, noise},
        {"a stroke on transparency", 1920, 1080, stroke},
        {"one long row", 3000, 1, ramp},
        {"one column", 1, 3000, ramp},
    };
    for (const Case& c : cases) {
        Image image{c.width, c.height, std::vector<std::uint8_t>(std::size_t(c.width) * c.height * 4)};
        World world;
        makeWorld(world, c.width, c.height, 12);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const std::uint32_t v = c.pixel(x, y);
                std::uint8_t* p = &image.rgba[(std::size_t(y) * c.width + x) * 4];
                p[0] = std::uint8_t(v), p[1] = std::uint8_t(v >> 8), p[2] = std::uint8_t(v >> 16), p[3] = std::uint8_t(v >> 24);
                reinterpret_cast<PF_Pixel*>(world.bytes.data() + std::size_t(y) * world.def.rowbytes)[x] =
                    PF_Pixel{p[3], p[0], p[1], p[2]};
            }
        }
        const std::string expected = libpngFast(image);
        FrameHasher fromImage, fromWorld;
        EXPECT_TRUE(encodedInMemory(rowsOf(image), &fromImage) == expected) << c.name;
        EXPECT_TRUE(encodedInMemory(rowsOf(world), &fromWorld) == expected) << c.name << ", from the host's rows";
        EXPECT_EQ(fromImage.text(), frameHash(image)) << c.name;
        EXPECT_EQ(fromWorld.text(), frameHash(image)) << c.name;
    }
}

// A PNG of another format written with libpng itself: grey, palette, 16-bit, interlaced.
void writeWithLibpng(const std::string& path, int width, int height, int colorType, int depth, int interlace,
                     const std::function<std::vector<std::uint8_t>(int y)>& row) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, width, height, depth, colorType, interlace, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color palette[4] = {{0, 0, 0}, {255, 0, 0}, {0, 255, 0}, {10, 20, 30}};
    if (colorType == PNG_COLOR_TYPE_PALETTE) png_set_PLTE(png, info, palette, 4);
    png_write_info(png, info);
    std::vector<std::vector<std::uint8_t>> rows;
    std::vector<png_bytep> pointers;
    for (int y = 0; y < height; ++y) rows.push_back(row(y));
    for (auto& r : rows) pointers.push_back(r.data());
    png_write_image(png, pointers.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
}

// Each format's pixels by hand, then read whole, and into a padded world of another size, scaled as
// scaleNearest scales the whole image.
TEST(Png, EveryFormatIsReadAsRgbaWholeAndScaledIntoWorlds) {
    test::ScratchDir dir;
    struct Case {
        const char* name;
        int colorType, depth, interlace;
        std::function<std::vector<std::uint8_t>(int x, int y)> pixel;  // bytes as stored
        std::function<std::vector<std::uint8_t>(int x, int y)> rgba;    // as read
    } cases[] = {
        {"grey", PNG_COLOR_TYPE_GRAY, 8, PNG_INTERLACE_NONE, [](int x, int y) { return std::vector<std::uint8_t>{std::uint8_t(x * 20 + y)}; },
         [](int x, int y) { std::uint8_t g = std::uint8_t(x * 20 + y); return std::vector<std::uint8_t>{g, g, g, 255}; }},
        {"palette", PNG_COLOR_TYPE_PALETTE, 8, PNG_INTERLACE_NONE, [](int x, int y) { return std::vector<std::uint8_t>{std::uint8_t((x + y) % 4)}; },
         [](int x, int y) {
             const std::uint8_t c[4][4] = {{0, 0, 0, 255}, {255, 0, 0, 255}, {0, 255, 0, 255}, {10, 20, 30, 255}};
             return std::vector<std::uint8_t>(c[(x + y) % 4], c[(x + y) % 4] + 4);
         }},
        // 16-bit channels keep their high byte.
        {"16-bit RGBA", PNG_COLOR_TYPE_RGBA, 16, PNG_INTERLACE_NONE,
         [](int x, int y) { return std::vector<std::uint8_t>{std::uint8_t(x), 1, std::uint8_t(y), 2, 200, 3, std::uint8_t(x * y), 4}; },
         [](int x, int y) { return std::vector<std::uint8_t>{std::uint8_t(x), std::uint8_t(y), 200, std::uint8_t(x * y)}; }},
        {"interlaced RGBA", PNG_COLOR_TYPE_RGBA, 8, PNG_INTERLACE_ADAM7,
         [](int x, int y) { return std::vector<std::uint8_t>{std::uint8_t(x * 9), std::uint8_t(y * 5), 7, std::uint8_t(x ^ y)}; },
         [](int x, int y) { return std::vector<std::uint8_t>{std::uint8_t(x * 9), std::uint8_t(y * 5), 7, std::uint8_t(x ^ y)}; }},
    };
    const int w = 11, h = 9;
    for (const Case& c : cases) {
        const std::string path = dir.file(std::string(c.name) + ".png");
        writeWithLibpng(path, w, h, c.colorType, c.depth, c.interlace, [&](int y) {
            std::vector<std::uint8_t> row;
            for (int x = 0; x < w; ++x) {
                auto p = c.pixel(x, y);
                row.insert(row.end(), p.begin(), p.end());
            }
            return row;
        });
        Image expected{w, h, {}};
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                auto p = c.rgba(x, y);
                expected.rgba.insert(expected.rgba.end(), p.begin(), p.end());
            }
        }
        EXPECT_EQ(readPng(path).rgba, expected.rgba) << c.name;
        for (auto [fw, fh] : {std::pair{4, 3}, std::pair{23, 20}}) {
            World world;
            makeWorld(world, fw, fh, 8);
            readPngInto(path, rowsOf(world));
            EXPECT_EQ(toImage(world).rgba, scaleNearest(expected, fw, fh).rgba) << c.name << " into " << fw << "x" << fh;
            EXPECT_TRUE(paddingIntact(world)) << c.name;
        }
    }
}

// A chunk with its length and CRC.
std::string chunk(const char* type, const std::string& data) {
    std::string out;
    auto be32 = [&](std::uint32_t v) {
        for (int s = 24; s >= 0; s -= 8) out += char((v >> s) & 0xFF);
    };
    be32(std::uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    out += body;
    be32(std::uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    return out;
}

// The bomb: a file of a few kilobytes declaring width x height RGBA, whose image data stops after
// the first rows of zeroes and whose file ends there.
std::string bomb(std::uint32_t width, std::uint32_t height) {
    std::string ihdr;
    for (std::uint32_t v : {width, height}) {
        for (int s = 24; s >= 0; s -= 8) ihdr += char((v >> s) & 0xFF);
    }
    ihdr += std::string("\x08\x06\x00\x00\x00", 5);
    std::vector<std::uint8_t> zeros(4u << 20), packed(compressBound(uLong(zeros.size())));
    uLongf size = uLongf(packed.size());
    compress2(packed.data(), &size, zeros.data(), uLong(zeros.size()), 9);
    const std::string data(reinterpret_cast<const char*>(packed.data()), std::min<std::size_t>(size, 2048));
    return std::string("\x89PNG\r\n\x1a\n", 8) + chunk("IHDR", ihdr) + chunk("IDAT", data);
}

TEST(Png, HostileFilesFailBeforeTheirMemoryIsCommitted) {
    test::ScratchDir dir;
    test::writeFile(dir.file("bomb.png"), bomb(20000, 20000));
    test::writeFile(dir.file("wide.png"), bomb(30001, 1));
    test::writeFile(dir.file("huge.png"), bomb(100000, 100000));
    EXPECT_LT(test::readFile(dir.file("bomb.png")).size(), 4096u);
    for (const char* name : {"wide.png", "huge.png"}) {
        try {
            readPngSize(dir.file(name));
            ADD_FAILURE() << name << " was accepted";
        } catch (const Error& e) {
            EXPECT_NE(std::string(e.what()).find("more than the largest frame, 30000x30000"), std::string::npos)
                << e.what();
        }
    }
    // The declared size is allowed; the world for it is made (untouched pages cost nothing), and
    // decoding fails at the end of the data after committing only the rows it wrote.
    EXPECT_EQ(readPngSize(dir.file("bomb.png")).width, 20000);
    const auto [message, touchedKiB] = test::inChild([&]() -> std::string {
        try {
            World world;
            makeWorld(world, 20000, 20000, 0);
            readPngInto(dir.file("bomb.png"), rowsOf(world));
            return "decoded";
        } catch (const std::exception& e) {
            return e.what();
        }
    });
    EXPECT_NE(message.find("bomb.png': the file ends before its image does (truncated)"), std::string::npos)
        << message;
    // A few rows are 2 MB; AddressSanitizer's shadow of the frame adds 200 MB; the frame is 1.6 GB.
    EXPECT_LT(touchedKiB, 256 * 1024) << "KiB committed of the frame's 1.6 GB";
}

// A stream that takes no bytes (opened for reading): the system's EBADF, not libpng's "Write Error".
TEST(Png, WriteErrorsGiveTheSystemsReason) {
    test::ScratchDir dir;
    test::writeFile(dir.file("read-only.png"), "");
    std::FILE* f = std::fopen(dir.file("read-only.png").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    try {
        encodePng(f, rowsOf(sample(40, 40)), PngCompression::Fast, "read-only.png");
        ADD_FAILURE() << "wrote into a stream opened for reading";
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find("cannot write image 'read-only.png': " + std::string(std::strerror(EBADF))),
                  std::string::npos)
            << e.what();
    }
    std::fclose(f);
}

}  // namespace
}  // namespace hostsim
