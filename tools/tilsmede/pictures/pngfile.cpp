// PNG through libpng: any PNG read as colour indices, the tiles written as 8-bit
// indexed pictures.  libpng reports errors by a long jump back into the function
// that set it up, so the functions that call setjmp keep everything they hold in
// a state owned by their caller, where the jump cannot leave it undefined.
#include "pictures/pngfile.h"

#include "screen/screen.h"
#include "palette/palette.h"
#include "pictures/picfile.h"
#include "pictures/picture.h"
#include "platform/platform.h"

#include <png.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>

namespace {

struct errorroom {
    char *why;
    long size;
};

// The most libpng may allocate for one chunk's data; the pixel data is streamed
// and not bound by it.
constexpr png_alloc_size_t CHUNKMAX = 1 << 20;

// The reason, cut to what the status line shows.
constexpr long STATUSWIDTH = 28;

void failure(png_structp png, png_const_charp msg) {
    auto *e = static_cast<errorroom *>(png_get_error_ptr(png));
    if (e && e->size > 0)
        std::snprintf(e->why, size_t(std::min(e->size, STATUSWIDTH + 1)), "PNG: %s", msg);
    png_longjmp(png, 1);
}

void quiet(png_structp, png_const_charp) {}

// The file read through a buffer of the caller's.
struct pngsource {
    int handle;
    uint8_t *data;
    long size, pos, len;
};

void readsource(png_structp png, png_bytep out, png_size_t n) {
    auto *s = static_cast<pngsource *>(png_get_io_ptr(png));
    while (n > 0) {
        if (s->pos == s->len) {
            s->pos = 0;
            s->len = dosread(s->handle, s->data, s->size);
            if (s->len < 0) png_error(png, "cannot be read");
            if (s->len == 0) png_error(png, "cut short");
        }
        const size_t k = std::min(n, size_t(s->len - s->pos));
        std::memcpy(out, s->data + s->pos, k);
        s->pos += long(k);
        out += k;
        n -= k;
    }
}

struct decodestate {
    png_structp png;
    png_infop info;
    png_bytep row;       // one decoded row, the whole width
    png_bytep kept;      // interlaced: the kept columns of every kept row, as decoded so far
    long shownw, shownh; // the part of dst the picture covers
    long done;           // rows of dst complete
};

int decode(decodestate &st, pngsource &src, uint8_t *dst, long pitch, long maxwidth, long maxheight,
           pngpicture &pic) {
    png_structp png = st.png;
    png_infop info = st.info;
    if (setjmp(png_jmpbuf(png))) return -1;
    png_set_read_fn(png, &src, readsource);
    // A damaged file may claim any length for a chunk.  The pixels need only the
    // palette and its transparency, so every other ancillary chunk is skipped
    // unread, and no chunk libpng keeps may take more than CHUNKMAX.
    png_set_user_limits(png, PNGMAXSIDE, PNGMAXSIDE);
    png_set_chunk_malloc_max(png, CHUNKMAX);
    png_set_chunk_cache_max(png, 1);
    png_set_keep_unknown_chunks(png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_read_info(png, info);
    png_uint_32 width, height;
    int depth, type, interlace;
    png_get_IHDR(png, info, &width, &height, &depth, &type, &interlace, nullptr, nullptr);
    pic.width = long(width);
    pic.height = long(height);
    pic.kind = type == PNG_COLOR_TYPE_PALETTE      ? "indexed"
               : type == PNG_COLOR_TYPE_GRAY       ? "grey"
               : type == PNG_COLOR_TYPE_GRAY_ALPHA ? "grey+alpha"
               : type == PNG_COLOR_TYPE_RGB        ? "RGB"
                                                   : "RGBA";
    const long shownw = std::min(long(width), maxwidth), shownh = std::min(long(height), maxheight);
    st.shownw = shownw;
    st.shownh = shownh;

    bool transparent[256] = {};
    bool anytransparent = false;
    if (type == PNG_COLOR_TYPE_PALETTE) {
        pic.indexed = true;
        png_colorp plte;
        int n;
        if (png_get_PLTE(png, info, &plte, &n)) {
            pic.numcols = std::min(n, 256);
            for (int i = 0; i < pic.numcols; i++) {
                pic.plte[3 * i] = plte[i].red;
                pic.plte[3 * i + 1] = plte[i].green;
                pic.plte[3 * i + 2] = plte[i].blue;
            }
        }
        png_bytep alpha;
        int nalpha;
        pic.alpha.fill(255);
        if (png_get_tRNS(png, info, &alpha, &nalpha, nullptr))
            for (int i = 0; i < std::min(nalpha, 256); i++) {
                pic.alpha[i] = alpha[i];
                transparent[i] = alpha[i] == 0;
                anytransparent |= transparent[i];
            }
        if (depth < 8) png_set_packing(png);
    } else {
        if (!nearestready()) return PNGNEEDSMAP;
        // Every other kind becomes red, green, blue and alpha of its own depth, 8 or
        // 16 bits, so that a 16-bit alpha is transparent only at 0.
        if (type == PNG_COLOR_TYPE_GRAY && depth < 8) png_set_expand_gray_1_2_4_to_8(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS))
            png_set_tRNS_to_alpha(png);
        else if (!(type & PNG_COLOR_MASK_ALPHA))
            png_set_filler(png, 0xFFFF, PNG_FILLER_AFTER);
        if (!(type & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    }
    const int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    const long channels = pic.indexed ? 1 : 4;
    const int outdepth = png_get_bit_depth(png, info);
    if (png_get_channels(png, info) != channels ||
        outdepth != (pic.indexed ? 8 : std::max(depth, 8)))
        png_error(png, "unsupported kind");
    const long pixelbytes = channels * outdepth / 8;
    st.row = static_cast<png_bytep>(png_malloc(png, png_get_rowbytes(png, info)));

    // Row y from its decoded pixels px, which may be the row of dst itself.  The
    // colour of a 16-bit pixel is its high bytes.
    auto put = [&](long y, const uint8_t *px) {
        uint8_t *out = dst + y * pitch;
        if (pic.indexed) {
            if (anytransparent)
                for (long x = 0; x < shownw; x++) out[x] = transparent[px[x]] ? 255 : px[x];
            else if (px != out)
                std::memcpy(out, px, size_t(shownw));
        } else if (outdepth == 8) {
            for (long x = 0; x < shownw; x++, px += 4)
                out[x] = px[3] == 0 ? 255 : nearest8(px[0], px[1], px[2]);
        } else {
            for (long x = 0; x < shownw; x++, px += 8)
                out[x] = (px[6] | px[7]) == 0 ? 255 : nearest8(px[0], px[2], px[4]);
        }
    };
    if (passes == 1) {
        // An indexed row that fits is decoded where it goes.
        const bool inplace = pic.indexed && long(width) <= maxwidth;
        for (long y = 0; y < shownh; y++) {
            png_bytep row = inplace ? dst + y * pitch : st.row;
            png_read_row(png, row, nullptr);
            put(y, row);
            st.done = y + 1;
        }
        return 0;
    }
    // Each pass fills in its own pixels of a row and leaves the others, so every
    // kept row goes back into the row buffer before its next pass.
    const size_t keptrow = size_t(shownw * pixelbytes);
    st.kept =
        static_cast<png_bytep>(png_malloc(png, std::max<size_t>(1, keptrow * size_t(shownh))));
    std::memset(st.kept, 0, keptrow * size_t(shownh));
    bool done = false;
    for (int pass = 0; pass < passes && !done; pass++) {
        for (long y = 0; y < long(height); y++) {
            png_bytep kept = st.kept + size_t(y) * keptrow;
            if (y < shownh) std::memcpy(st.row, kept, keptrow);
            png_read_row(png, st.row, nullptr);
            if (y < shownh) std::memcpy(kept, st.row, keptrow);
            // The rest of the last pass lies below the rows kept.
            if (pass == passes - 1 && y + 1 >= shownh) {
                done = true;
                break;
            }
        }
    }
    for (long y = 0; y < shownh; y++) put(y, st.kept + size_t(y) * keptrow);
    st.done = shownh;
    return 0;
}

struct encodestate {
    png_structp png;
    png_infop info;
};

void writesink(png_structp png, png_bytep data, png_size_t n) {
    auto *out = static_cast<std::vector<uint8_t> *>(png_get_io_ptr(png));
    out->insert(out->end(), data, data + n);
}

void flushsink(png_structp) {}

int encode(encodestate &st, std::vector<uint8_t> &out, const uint8_t *pixels, long pitch,
           long width, long height, const uint8_t *pal) {
    png_structp png = st.png;
    png_infop info = st.info;
    if (setjmp(png_jmpbuf(png))) return -1;
    png_set_write_fn(png, &out, writesink, flushsink);
    png_set_IHDR(png, info, png_uint_32(width), png_uint_32(height), 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color plte[256];
    for (int i = 0; i < 256; i++)
        plte[i] = {widen6(pal[3 * i]), widen6(pal[3 * i + 1]), widen6(pal[3 * i + 2])};
    png_set_PLTE(png, info, plte, 256);
    png_byte alpha[256];
    std::memset(alpha, 255, sizeof alpha);
    alpha[255] = 0;
    png_set_tRNS(png, info, alpha, 256, nullptr);
    png_write_info(png, info);
    for (long y = 0; y < height; y++) png_write_row(png, pixels + y * pitch);
    png_write_end(png, info);
    return 0;
}

} // namespace

int readpng(int handle, uint8_t *dst, long pitch, long maxwidth, long maxheight, pngpicture &pic,
            char *why, long whysize) {
    pic = pngpicture{};
    if (whysize > 0) why[0] = 0;
    uint8_t signature[8];
    if (dosread(handle, signature, 8) != 8 || png_sig_cmp(signature, 0, 8) != 0) {
        std::snprintf(why, size_t(whysize), "Not a PNG file");
        return -1;
    }
    // Each thread's buffer is made when it first reads: an array in place would
    // be set up with every thread, and the program's own, at their start.
    static thread_local std::vector<uint8_t> space;
    space.resize(65536);
    pngsource src{handle, space.data(), long(space.size()), 0, 0};
    errorroom err{why, whysize};
    decodestate st{};
    st.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &err, failure, quiet);
    if (st.png) st.info = png_create_info_struct(st.png);
    if (!st.info) {
        png_destroy_read_struct(&st.png, nullptr, nullptr);
        std::snprintf(why, size_t(whysize), "Not enough memory for PNG");
        return -1;
    }
    png_set_sig_bytes(st.png, 8);
    const int r = decode(st, src, dst, pitch, maxwidth, maxheight, pic);
    for (long y = st.done; y < st.shownh; y++) std::memset(dst + y * pitch, 0, size_t(st.shownw));
    png_free(st.png, st.row);
    png_free(st.png, st.kept);
    png_destroy_read_struct(&st.png, &st.info, nullptr);
    return r;
}

int encodepng(std::vector<uint8_t> &out, const uint8_t *pixels, long pitch, long width, long height,
              const uint8_t *pal) {
    out.clear();
    if (width < 1 || height < 1 || width > PNGMAXSIDE || height > PNGMAXSIDE) return -1;
    char why[80];
    errorroom err{why, sizeof why};
    encodestate st{};
    st.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &err, failure, quiet);
    if (st.png) st.info = png_create_info_struct(st.png);
    if (!st.info) {
        png_destroy_write_struct(&st.png, nullptr);
        return -1;
    }
    const int r = encode(st, out, pixels, pitch, width, height, pal);
    png_destroy_write_struct(&st.png, &st.info);
    return r;
}

int loadpng(const char *filename) {
    static std::array<uint8_t, PICMAXX * PICMAXY> pixels;
    const int handle = dosopen(filename, OPEN_READ);
    if (handle < 0) return picnotopened(filename);
    preparenearest();
    pngpicture pic;
    char why[80];
    // The preview's rows are decoded straight into its sink.
    uint8_t *const dst = picsink ? picsink->pixels.data() : pixels.data();
    const int r = readpng(handle, dst, PICMAXX, PICMAXX, picrowlimit(), pic, why, sizeof why);
    dosclose(handle);
    if (pic.width == 0) return picrefuse("%s", why);
    pickind = pic.kind;
    // An indexed picture brings its own colours; the others are in the current
    // palette already, so the capture's conversion keeps every pixel.
    if (pic.indexed)
        putpiccolours(pic.plte.data(), pic.numcols, 3, 0, 1, 2);
    else
        usetruecolour(pic.kind);
    xres = pic.width;
    yres = pic.height;
    const long shownw = std::min(pic.width, PICMAXX);
    if (!picsink)
        for (long y = 0; y < std::min(pic.height, PICMAXY); y++)
            putpicrow(y, pixels.data() + y * PICMAXX, shownw);
    return r == 0 ? 0 : picrefuse("%s", why);
}
