// Pictures of the screen as PNG files.
#include "platform/machine.h"
#include "platform/platform.h"

#include <png.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace {

void tomemory(png_structp png, png_bytep data, png_size_t length) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + length);
}

void flushnothing(png_structp) {}

// The picture as a PNG file's bytes into out; the vector lives in the caller, so
// that nothing the long jump passes over is left to be cleaned up.
bool encode(const picture &pic, std::vector<uint8_t> &out) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return false;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &out, tomemory, flushnothing);
#ifdef TILSMEDE_FUZZ
    // A fuzzed key script takes shots by the thousand, and no one looks at them:
    // the fastest encoding of the same picture.
    png_set_compression_level(png, 1);
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
#endif
    png_set_IHDR(png, info, pic.width, pic.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pic.height; y++) png_write_row(png, &pic.rgb[size_t(y) * pic.width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

int writepng(const char *filename, const picture &pic) {
    if (pic.width <= 0 || pic.height <= 0 || pic.rgb.size() < size_t(pic.width) * pic.height * 3)
        return -1;
    // Encoded in memory, then written as every file is: whole, or not at all.  The
    // last picture is kept with its encoding: a shot of an unchanged screen gives
    // the same bytes without encoding them again.
    static std::mutex lock;
    static picture last;
    static std::vector<uint8_t> encoded;
    std::lock_guard<std::mutex> hold(lock);
    if (pic.width != last.width || pic.height != last.height || pic.rgb != last.rgb) {
        std::vector<uint8_t> fresh;
        if (!encode(pic, fresh)) return -1;
        encoded = std::move(fresh);
        last = pic;
    }
    const std::string temp = std::string(filename) + ".tmp";
    return dossavewhole(temp.c_str(), filename, encoded.data(), long(encoded.size()));
}
