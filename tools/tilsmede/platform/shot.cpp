// Pictures of the screen as PNG files.
#include "platform/machine.h"

#include <png.h>

#include <cstdio>
#include <memory>

int writepng(const char *filename, const picture &pic) {
    if (pic.width <= 0 || pic.height <= 0 || pic.rgb.size() < size_t(pic.width) * pic.height * 3)
        return -1;
    std::unique_ptr<FILE, int (*)(FILE *)> fil(std::fopen(filename, "wb"), std::fclose);
    if (!fil) return -1;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (!png) return -1;
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return -1;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return -1;
    }
    png_init_io(png, fil.get());
    png_set_IHDR(png, info, pic.width, pic.height, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < pic.height; y++) png_write_row(png, &pic.rgb[size_t(y) * pic.width * 3]);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fflush(fil.get()) == 0 && !std::ferror(fil.get()) ? 0 : -1;
}
