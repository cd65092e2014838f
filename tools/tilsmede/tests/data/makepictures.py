#!/usr/bin/python3
# Writes the picture files of the reader tests with Pillow and ImageMagick, and for
# each readable one NAME.ref, Pillow's own reading of it:
#   "width height colours\n", colours * 3 palette bytes (8-bit), width * height indices.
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
    Image.new("RGB", (20, 10), (200, 10, 30)).save(path("rgb_pil.pcx"))
    Image.new("1", (20, 10), 1).save(path("mono_pil.pcx"))
    for name, depth in [("rgb_pil.pcx", 24), ("mono_pil.pcx", 1)]:
        d = open(path(name), "rb").read(128)
        assert d[3] * d[65] == depth, (name, d[3], d[65])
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
    Image.new("RGB", (20, 10), (200, 10, 30)).save(path("rgb_pil.bmp"))
    convert(path("src.png"), path("rgb565_im.bmp"), "-type", "truecolor", "-define",
            "bmp:subtype=RGB565")
    open(path("text.bmp"), "wb").write(b"not a picture\n")


# The benchmark pictures: 1024 x 256 noise in 256 colours, and as RGBA of random
# opaque colours.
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
