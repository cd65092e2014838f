#!/usr/bin/python3
# Writes the picture files of the reader tests with Pillow, ImageMagick and netpbm,
# and for each readable indexed one NAME.ref, Pillow's own reading of it:
#   "width height colours\n", colours * 3 palette bytes (8-bit), width * height indices;
# for each truecolour one, and each indexed one Pillow cannot read, NAME.rgba, the
# colours another tool's reading of it gives (Pillow's where it reads it):
#   "width height\n", width * height times red, green, blue, alpha.
# usage: makepictures.py DIR gif|pcx|bmp|bench|preview
import os
import random
import struct
import subprocess
import sys

from PIL import Image

out, group = sys.argv[1], sys.argv[2]
rnd = random.Random(8)
CONVERT = "/usr/bin/convert"
NETPBM = "/usr/bin/"


def path(name):
    return os.path.join(out, name)


def palette(n):
    return [rnd.randrange(256) for _ in range(3 * n)]


def picture(w, h, n, noisy=True):
    im = Image.new("P", (w, h))
    im.putpalette(palette(n) + [0] * (768 - 3 * n))
    if noisy:
        im.putdata([rnd.randrange(n) for _ in range(w * h)])
    else:
        im.putdata([(x // 3 + y // 2) % n for y in range(h) for x in range(w)])
    return im


def convert(src, dst, *opts):
    subprocess.run([CONVERT, src, *opts, dst], check=True)


def ref(name):
    im = Image.open(path(name))
    w, h = im.size
    if im.mode == "1":
        idx = bytes(1 if v else 0 for v in im.getdata())
        pal = bytes([0, 0, 0, 255, 255, 255])
    elif im.mode == "L":
        idx = bytes(im.getdata())
        pal = bytes(v for i in range(256) for v in (i, i, i))
    else:
        assert im.mode == "P", (name, im.mode)
        idx = bytes(im.getdata())
        pal = bytes(im.getpalette() or [])
    with open(path(name + ".ref"), "wb") as f:
        f.write(b"%d %d %d\n" % (w, h, len(pal) // 3))
        f.write(pal)
        f.write(idx)


def writergba(name, im):
    im = im.convert("RGBA")
    with open(path(name + ".rgba"), "wb") as f:
        f.write(b"%d %d\n" % im.size)
        f.write(im.tobytes())


def rgbaref(name):
    writergba(name, Image.open(path(name)))


# ImageMagick's reading, for the kinds Pillow does not read or reads otherwise.
def imref(name):
    out = subprocess.run([CONVERT, path(name), "-depth", "8", "rgba:-"], check=True,
                         capture_output=True).stdout
    size = subprocess.run(["/usr/bin/identify", "-format", "%w %h", path(name)], check=True,
                          capture_output=True).stdout.split()
    writergba(name, Image.frombytes("RGBA", (int(size[0]), int(size[1])), out))


# netpbm's reading of a PCX, through its PPM.
def netpbmref(name):
    ppm = subprocess.run([NETPBM + "pcxtoppm", path(name)], check=True,
                         capture_output=True).stdout
    open(path(name + ".ppm"), "wb").write(ppm)
    writergba(name, Image.open(path(name + ".ppm")))


def netpbm(tool, src, dst, *opts):
    with open(path(src), "rb") as i, open(path(dst), "wb") as o:
        subprocess.run([NETPBM + tool, *opts], stdin=i, stdout=o, stderr=subprocess.DEVNULL,
                       check=True)


# A truecolour picture of random colours, with random alphas (a fifth of them 0)
# when `alpha`.
def colours(w, h, alpha=False):
    px = []
    for _ in range(w * h):
        a = 255 if not alpha else (0 if rnd.random() < 0.2 else rnd.randrange(1, 256))
        px.append((rnd.randrange(256), rnd.randrange(256), rnd.randrange(256), a))
    im = Image.new("RGBA", (w, h))
    im.putdata(px)
    return im if alpha else im.convert("RGB")


# The PPM of an indexed picture of n colours, for netpbm's writers.
def ppmof(name, w, h, n):
    picture(w, h, n).convert("RGB").save(path(name))


def patch(name, newname, fn):
    data = bytearray(open(path(name), "rb").read())
    open(path(newname), "wb").write(fn(data))


def source(name, w, h, n, noisy=True):
    picture(w, h, n, noisy).save(path(name))
    return path(name)


def gifs():
    src2 = source("src2.png", 37, 23, 2)
    convert(src2, path("two_im.gif"), "-colors", "2")
    picture(61, 40, 16).save(path("sixteen_pil.gif"), interlace=False)
    src16 = source("src16.png", 61, 40, 16)
    convert(src16, path("sixteen_im.gif"), "-colors", "16")
    picture(200, 100, 256, noisy=False).save(path("full_pil.gif"), interlace=False)
    picture(97, 61, 256, noisy=False).save(path("interlaced_pil.gif"))
    srcl = source("srclace.png", 97, 61, 64, noisy=False)
    convert(srcl, path("interlaced_im.gif"), "-interlace", "GIF")
    picture(45, 30, 16).save(
        path("extensions_pil.gif"), interlace=False, comment=b"c" * 5000, loop=0,
        duration=100, transparency=3)
    picture(320, 200, 256).save(path("noise_pil.gif"), interlace=False)
    srcn = source("srcnoise.png", 320, 200, 256)
    convert(srcn, path("noise_im.gif"))
    srcb = source("srcbig.png", 1100, 300, 256)
    convert(srcb, path("big_im.gif"))

    # The same image with a two-colour global table and its 16 colours in a local
    # table; then with no table at all; then with a non-zero aspect byte.
    def local(d):
        assert d[10] & 0x87 == 0x83
        table = d[13:13 + 48]
        d[10] = (d[10] & 0x78) | 0x80
        body = d[13 + 48:]
        i = body.index(0x2C)
        desc = body[i:i + 10]
        desc[9] |= 0x83
        return d[:13] + bytes(6) + body[:i] + desc + table + body[i + 10:]

    def notable(d):
        d[10] &= 0x78
        return d[:13] + d[13 + 48:]

    def aspect(d):
        d[12] = 49
        return d

    patch("sixteen_pil.gif", "local.gif", local)
    patch("sixteen_pil.gif", "notable.gif", notable)
    patch("sixteen_pil.gif", "aspect.gif", aspect)
    for name in ["two_im.gif", "sixteen_pil.gif", "sixteen_im.gif", "full_pil.gif",
                 "interlaced_pil.gif", "interlaced_im.gif", "extensions_pil.gif",
                 "noise_pil.gif", "noise_im.gif", "big_im.gif", "local.gif",
                 "notable.gif", "aspect.gif"]:
        ref(name)
    d = open(path("two_im.gif"), "rb").read()
    assert d[10] & 7 == 0, "two-colour GIF with a larger table"
    assert open(path("interlaced_im.gif"), "rb").read().find(b",") >= 0
    open(path("trailer.gif"), "wb").write(b"GIF89a" + struct.pack("<HHBBB", 4, 4, 0, 0, 0) + b";")
    open(path("text.gif"), "wb").write(b"not a picture\n")


def pcxs():
    picture(37, 23, 256).save(path("odd_pil.pcx"))
    picture(1, 5, 256).save(path("narrow_pil.pcx"))
    picture(640, 480, 256).save(path("vga_pil.pcx"))
    picture(37, 23, 256).save(path("sizeasdpi_pil.pcx"), dpi=(37, 23))
    src = source("src.png", 37, 23, 200)
    convert(src, path("odd_im.pcx"))
    srcv = source("srcvga.png", 640, 480, 256, noisy=False)
    convert(srcv, path("vga_im.pcx"))
    srcw = source("srcwide.png", 1100, 40, 256)
    convert(srcw, path("wide_im.pcx"))
    for name in ["odd_pil.pcx", "narrow_pil.pcx", "vga_pil.pcx", "sizeasdpi_pil.pcx",
                 "odd_im.pcx", "vga_im.pcx", "wide_im.pcx"]:
        d = open(path(name), "rb").read(128)
        assert d[3] == 8 and d[65] == 1, (name, d[3], d[65])
        ref(name)

    # Few colours: Pillow writes one bit in one plane with no palette (the header's
    # first colours all black); netpbm one bit in 1, 2, 3 or 4 planes with the
    # colours in the header, by the number of colours, or packed into one plane.
    Image.frombytes("1", (37, 23), bytes(rnd.randrange(256) for _ in range(5 * 23))).save(
        path("mono_pil.pcx"))
    kinds = {}
    for n, planes in [(2, 1), (4, 2), (8, 3), (16, 4)]:
        ppmof("few%d.ppm" % n, 37, 23, n)
        netpbm("ppmtopcx", "few%d.ppm" % n, "planes%d_net.pcx" % planes)
        kinds["planes%d_net.pcx" % planes] = (1, planes)
    netpbm("ppmtopcx", "few4.ppm", "packed2_net.pcx", "-packed")
    netpbm("ppmtopcx", "few16.ppm", "packed4_net.pcx", "-packed")
    kinds.update({"packed2_net.pcx": (2, 1), "packed4_net.pcx": (4, 1), "mono_pil.pcx": (1, 1)})
    # Truecolour: eight bits in three planes, by all three.
    colours(37, 23).save(path("rgb_pil.pcx"))
    colours(37, 23).save(path("srcrgb.png"))
    convert(path("srcrgb.png"), path("rgb_im.pcx"))
    colours(1100, 300).save(path("srcbigrgb.ppm"))
    netpbm("ppmtopcx", "srcbigrgb.ppm", "big_net.pcx", "-24bit")
    kinds.update({"rgb_pil.pcx": (8, 3), "rgb_im.pcx": (8, 3), "big_net.pcx": (8, 3)})
    for name, (bits, planes) in kinds.items():
        d = open(path(name), "rb").read(128)
        assert (d[3], d[65]) == (bits, planes), (name, d[3], d[65])
    for name in ["mono_pil.pcx", "planes2_net.pcx", "planes4_net.pcx"]:
        ref(name)
    for name in ["rgb_pil.pcx", "rgb_im.pcx", "big_net.pcx"]:
        rgbaref(name)
    for name in ["planes1_net.pcx", "planes2_net.pcx", "planes3_net.pcx", "planes4_net.pcx",
                 "packed2_net.pcx", "packed4_net.pcx"]:
        netpbmref(name)
    # ImageMagick writes a picture with alpha in four planes.
    colours(20, 10, alpha=True).save(path("srcrgba.png"))
    convert(path("srcrgba.png"), path("rgba_im.pcx"))
    d = open(path("rgba_im.pcx"), "rb").read(128)
    assert (d[3], d[65]) == (8, 4), ("rgba_im.pcx", d[3], d[65])
    open(path("text.pcx"), "wb").write(b"not a picture\n")


# RLE4 by hand, as no tool here writes it: runs of two alternating colours, a
# literal run with its padding, end of row and end of picture.
def rle4():
    w, h = 13, 4
    data = bytes([
        5, 0x12, 0, 6, 0x34, 0x56, 0x78, 0, 0, 0,
        3, 0x9A, 0, 0, 4, 0xCD, 0, 0,
        13, 0xEF, 0, 1])
    info = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 4, 2, len(data), 2835, 2835, 16, 0)
    pal = bytes(v for i in range(16) for v in (i * 16, 255 - i * 8, i * 3, 0))
    off = 14 + len(info) + len(pal)
    head = b"BM" + struct.pack("<IHHI", off + len(data), 0, 0, off)
    open(path("rle4.bmp"), "wb").write(head + info + pal + data)


def bmps():
    picture(320, 200, 256).save(path("classic_pil.bmp"))
    picture(37, 23, 256).save(path("odd_pil.bmp"))
    Image.frombytes("1", (37, 23), bytes(rnd.randrange(256) for _ in range(5 * 23))).save(
        path("mono_pil.bmp"))
    src16 = source("src16.png", 37, 23, 16)
    convert(src16, path("four_im.bmp"), "-colors", "16", "-type", "palette", "-compress", "None")
    src = source("src.png", 61, 40, 256, noisy=False)
    convert(src, path("rle8_im.bmp"), "-type", "palette", "-compress", "RLE")
    convert(src16, path("os2_im.bmp"), "-type", "palette", "-define", "bmp:format=bmp2")
    srcc = source("srcclassic.png", 320, 200, 256, noisy=False)
    convert(srcc, path("old_im.bmp"), "-type", "palette", "-define", "bmp:format=bmp2")
    srcb = source("srcbig.png", 1100, 300, 256)
    convert(srcb, path("big_im.bmp"), "-type", "palette", "-compress", "None")

    # Rows stored top row first, with the height negated.
    def topdown(d):
        off, w, h = struct.unpack_from("<I", d, 10)[0], *struct.unpack_from("<ii", d, 18)
        stride = (w + 3) // 4 * 4
        rows = [d[off + j * stride:off + (j + 1) * stride] for j in range(h)]
        struct.pack_into("<i", d, 22, -h)
        return d[:off] + b"".join(reversed(rows))

    def oldlayout(d):
        d[2:4] = b'Z"'
        return d

    patch("odd_pil.bmp", "topdown.bmp", topdown)
    rle4()
    patch("old_im.bmp", "oldlayout.bmp", oldlayout)
    checks = {"four_im.bmp": (4, 0), "rle8_im.bmp": (8, 1), "mono_pil.bmp": (1, 0),
              "odd_pil.bmp": (8, 0), "classic_pil.bmp": (8, 0), "big_im.bmp": (8, 0)}
    for name, (bits, comp) in checks.items():
        d = open(path(name), "rb").read(54)
        assert struct.unpack_from("<HI", d, 28) == (bits, comp), (name, d[28:34])
    for name in ["os2_im.bmp", "oldlayout.bmp"]:
        d = open(path(name), "rb").read(26)
        assert struct.unpack_from("<I", d, 14)[0] == 12, name
    assert struct.unpack_from("<H", open(path("oldlayout.bmp"), "rb").read(26), 24)[0] == 8
    for name in list(checks) + ["os2_im.bmp", "oldlayout.bmp", "topdown.bmp", "rle4.bmp"]:
        ref(name)
    truecolourbmps()
    open(path("text.bmp"), "wb").write(b"not a picture\n")


# 16, 24 and 32 bits: uncompressed with the components at the usual places, and
# with masks in the header (ImageMagick's V5 header) or after the 40-byte one.
def truecolourbmps():
    colours(37, 23).save(path("rgb_pil.bmp"))
    # Pillow writes its alpha in the fourth byte of 32 without masks, and reads it
    # back without: alpha counts only where a mask says so.
    colours(37, 23, alpha=True).save(path("rgba_pil.bmp"))
    colours(1100, 300).save(path("big_pil.bmp"))
    colours(37, 23).save(path("srcrgb.png"))
    colours(37, 23, alpha=True).save(path("srcrgba.png"))
    convert(path("srcrgb.png"), path("rgb_im.bmp"))
    convert(path("srcrgba.png"), path("rgba_im.bmp"))
    for sub in ["RGB565", "RGB555"]:
        convert(path("srcrgb.png"), path("%s_im.bmp" % sub.lower()), "-type", "truecolor",
                "-define", "bmp:subtype=" + sub)
    for sub in ["ARGB4444", "ARGB1555"]:
        convert(path("srcrgba.png"), path("%s_im.bmp" % sub.lower()), "-define",
                "bmp:subtype=" + sub)
    colours(37, 23).save(path("srcrgb.ppm"))
    netpbm("ppmtobmp", "srcrgb.ppm", "rgb_net.bmp")
    netpbm("ppmtobmp", "srcrgb.ppm", "os2rgb_net.bmp", "-os2")

    def flip(d, bytesperpixel):
        off, w, h = struct.unpack_from("<I", d, 10)[0], *struct.unpack_from("<ii", d, 18)
        stride = (w * bytesperpixel + 3) // 4 * 4
        rows = [d[off + j * stride:off + (j + 1) * stride] for j in range(h)]
        struct.pack_into("<i", d, 22, -h)
        return d[:off] + b"".join(reversed(rows))

    # The masks after a 40-byte header: three, or four with BI_ALPHABITFIELDS.
    def info40(count, compression):
        def fn(d):
            off = struct.unpack_from("<I", d, 10)[0]
            info = d[14:14 + 40]
            struct.pack_into("<I", info, 0, 40)
            struct.pack_into("<I", info, 16, compression)
            masks = d[14 + 40:14 + 40 + 4 * count]
            head = bytearray(d[:14])
            struct.pack_into("<II", head, 2, 14 + 40 + 4 * count + len(d) - off, 0)
            struct.pack_into("<I", head, 10, 14 + 40 + 4 * count)
            return head + info + masks + d[off:]
        return fn

    def nomasks(d):
        struct.pack_into("<III", d, 14 + 40, 0, 0, 0)
        return d

    patch("rgb_pil.bmp", "topdown24.bmp", lambda d: flip(d, 3))
    patch("rgba_im.bmp", "topdown32.bmp", lambda d: flip(d, 4))
    patch("rgb565_im.bmp", "masks40.bmp", info40(3, 3))
    patch("rgba_im.bmp", "alphamasks40.bmp", info40(4, 6))
    patch("rgb565_im.bmp", "nomasks.bmp", nomasks)
    checks = {"rgb_pil.bmp": (24, 0, 40), "rgba_pil.bmp": (32, 0, 40), "big_pil.bmp": (24, 0, 40),
              "rgb_im.bmp": (24, 0, 124), "rgba_im.bmp": (32, 3, 124),
              "rgb565_im.bmp": (16, 3, 124), "rgb555_im.bmp": (16, 3, 124),
              "argb4444_im.bmp": (16, 3, 124), "argb1555_im.bmp": (16, 3, 124),
              "rgb_net.bmp": (24, 0, 40), "masks40.bmp": (16, 3, 40),
              "alphamasks40.bmp": (32, 6, 40)}
    for name, (bits, comp, size) in checks.items():
        d = open(path(name), "rb").read(58)
        assert struct.unpack_from("<HI", d, 28) + struct.unpack_from("<I", d, 14) == (
            bits, comp, size), (name, d[14:34])
    masks = {"rgba_im.bmp": (0xFF0000, 0xFF00, 0xFF, 0xFF000000),
             "rgb565_im.bmp": (0xF800, 0x7E0, 0x1F), "rgb555_im.bmp": (0x7C00, 0x3E0, 0x1F),
             "argb4444_im.bmp": (0xF00, 0xF0, 0xF, 0xF000),
             "argb1555_im.bmp": (0x7C00, 0x3E0, 0x1F, 0x8000)}
    for name, m in masks.items():
        d = open(path(name), "rb").read(14 + 56)
        assert struct.unpack_from("<%dI" % len(m), d, 14 + 40) == m, name
    d = open(path("os2rgb_net.bmp"), "rb").read(26)
    assert struct.unpack_from("<IHHHH", d, 14) == (12, 37, 23, 1, 24), d[14:26]
    for name in ["rgb_pil.bmp", "rgba_pil.bmp", "big_pil.bmp", "rgb_im.bmp", "rgba_im.bmp",
                 "rgb565_im.bmp", "rgb555_im.bmp", "rgb_net.bmp", "os2rgb_net.bmp",
                 "topdown24.bmp", "topdown32.bmp", "masks40.bmp"]:
        rgbaref(name)
    # Pillow reads neither four-bit components nor BI_ALPHABITFIELDS, and reads
    # ARGB1555 without its alpha; ImageMagick widens five bits with rounding where
    # Pillow truncates, so the colours of ARGB1555 are Pillow's and its alpha
    # ImageMagick's.
    # ImageMagick 6 reads a four-bit component v as v * 16: widened here to v * 17,
    # so that 15 is full.
    imref("argb4444_im.bmp")
    raw = open(path("argb4444_im.bmp.rgba"), "rb").read()
    head = raw[:raw.index(b"\n") + 1]
    assert all(v & 15 == 0 for v in raw[len(head):])
    open(path("argb4444_im.bmp.rgba"), "wb").write(head + bytes(v // 16 * 17 for v in raw[len(head):]))
    writergba("alphamasks40.bmp", Image.open(path("rgba_im.bmp")))
    imref("argb1555_im.bmp")
    rgb = Image.open(path("argb1555_im.bmp")).convert("RGB")
    raw = open(path("argb1555_im.bmp.rgba"), "rb").read()
    head = raw[:raw.index(b"\n") + 1]
    im = Image.frombytes("RGBA", rgb.size, raw[len(head):])
    rgb.putalpha(im.getchannel("A"))
    writergba("argb1555_im.bmp", rgb)


# The benchmark pictures: 1024 x 256 noise in 256 colours, and random opaque
# colours as RGBA PNG, 24-bit BMP and 24-bit PCX.
def bench():
    im = picture(1024, 256, 256)
    im.save(path("noise.gif"), interlace=False)
    im.save(path("noise.pcx"))
    im.save(path("noise.bmp"))
    im.save(path("noise.png"))
    rgba = Image.frombytes("RGBA", (1024, 256), bytes(
        v for _ in range(1024 * 256) for v in (rnd.randrange(256), rnd.randrange(256),
                                               rnd.randrange(256), 255)))
    rgba.save(path("colours.png"))
    rgba.convert("RGB").save(path("colours.bmp"))
    rgba.convert("RGB").save(path("colours.pcx"))


# The picker preview's benchmark pictures: 1024 x 768 noise in 256 colours in each
# format, and as RGB of random colours.
def preview():
    im = picture(1024, 768, 256)
    im.save(path("big.gif"), interlace=False)
    im.save(path("big.pcx"))
    im.save(path("big.bmp"))
    im.save(path("big.png"))
    rgb = Image.frombytes("RGB", (1024, 768), bytes(
        rnd.randrange(256) for _ in range(1024 * 768 * 3)))
    rgb.save(path("bigrgb.png"))


{"gif": gifs, "pcx": pcxs, "bmp": bmps, "bench": bench, "preview": preview}[group]()
