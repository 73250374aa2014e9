#!/usr/bin/python3
"""Makes the HEIC (one picture and grids of tiles), AVIF, WebP, JPEG XL and GIF reader fixtures in tests/data/modern.

Run by hand after changing it (Debian packages libheif-examples, webp,
libjxl-tools, python3-pil):
    /usr/bin/python3 tests/data/make_modern_fixtures.py

Each fixture is made by the format's own Debian encoder from a small picture
built here (stored as a PNG source beside it). Lossy files get a reference
decode by the format's own Debian decoder (heif-convert, dwebp, djxl) as
NAME.ref.png; the tests compare the reader with that, and lossless files
with their source's exact pixels. The tests need none of the tools.
"""

import pathlib
import struct
import subprocess
import tempfile
import zlib

from PIL import Image

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "modern"
# Stands in for an ICC profile: the readers hand the bytes on untouched.
PROFILE = b"plavenor test colour profile " + bytes(range(32))


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def write_png(path, width, height, channels, depth, rows):
    """rows: top row first, each a list of samples (0-255 or 0-65535)."""
    colour_type = {1: 0, 3: 2, 4: 6}[channels]
    raw = b""
    for row in rows:
        raw += b"\0" + b"".join(struct.pack(">H" if depth == 16 else "B", s) for s in row)
    data = b"\x89PNG\r\n\x1a\n" + png_chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, depth, colour_type, 0, 0, 0))
    data += png_chunk(b"IDAT", zlib.compress(raw)) + png_chunk(b"IEND", b"")
    path.write_bytes(data)


def picture(width, height, channels, maximum=255, phase=0):
    rows = []
    for y in range(height):
        row = []
        for x in range(width):
            r = (x * maximum) // max(1, width - 1)
            g = (y * maximum) // max(1, height - 1)
            b = ((x + y + phase) * maximum // 2) // max(1, width + height - 2)
            row += [r, g, b]
            if channels == 4:
                row.append(maximum if (x // 4 + y // 4) % 2 == 0 else maximum // 3)
        rows.append(row)
    return rows


def run(*command):
    subprocess.run([str(c) for c in command], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    OUT.mkdir(exist_ok=True)
    for old in OUT.iterdir():
        old.unlink()
    with tempfile.TemporaryDirectory() as work:
        tmp = pathlib.Path(work)
        rgb = OUT / "source_rgb.png"
        rgba = OUT / "source_rgba.png"
        write_png(rgb, 16, 12, 3, 8, picture(16, 12, 3))
        write_png(rgba, 16, 12, 4, 8, picture(16, 12, 4))
        deep = OUT / "source_deep16.png"
        write_png(deep, 16, 12, 3, 16, picture(16, 12, 3, 65535))
        (OUT / "profile.bin").write_bytes(PROFILE)

        # HEIC and AVIF: lossy, with alpha, 10 bits, and a
        # phone-like file with a thumbnail item.
        run("heif-enc", "-q", "90", rgb, "-o", OUT / "rgb.heic")
        run("heif-enc", "-q", "90", rgba, "-o", OUT / "rgba.heic")
        run("heif-enc", "-q", "90", "-b", "10", deep, "-o", OUT / "deep10.heic")
        run("heif-enc", "-q", "90", rgb, "-o", OUT / "rgb.avif")
        run("heif-enc", "-q", "90", rgba, "-o", OUT / "rgba.avif")
        # Debian's AV1 encoder asserts on 10-bit 4:2:0 through heif-enc; 4:2:2 works.
        run("heif-enc", "-q", "90", "-b", "10", "-p", "chroma=422", deep, "-o", OUT / "deep10.avif")
        phone = tmp / "phone.png"
        write_png(phone, 640, 480, 3, 8, picture(640, 480, 3))
        run("heif-enc", "-q", "30", "-t", "240", phone, "-o", OUT / "phone.heic")
        # A phone-like grid of 3 x 2 tiles of 64 x 64, the last column and
        # row cropped to 170 x 100, and the same turned a quarter.
        grid_source = OUT / "source_grid.png"
        write_png(grid_source, 170, 100, 3, 8, picture(170, 100, 3))
        make_grid = HERE / "make_grid_heic.py"
        run("/usr/bin/python3", make_grid, "--tile", "64", "-q", "90", "--verify", grid_source, OUT / "grid.heic")
        run("/usr/bin/python3", make_grid, "--tile", "64", "-q", "90", "--rotate", "90", "--verify", grid_source,
            OUT / "grid_rotated.heic")
        for name in ["rgb.heic", "rgba.heic", "deep10.heic", "grid.heic", "grid_rotated.heic", "rgb.avif", "rgba.avif",
                     "deep10.avif"]:
            run("heif-convert", OUT / name, OUT / (name + ".ref.png"))

        # WebP: lossy, lossless, lossless with alpha, an ICC profile, an animation.
        run("cwebp", "-q", "80", rgb, "-o", OUT / "lossy.webp")
        run("dwebp", OUT / "lossy.webp", "-o", OUT / "lossy.webp.ref.png")
        run("cwebp", "-lossless", rgb, "-o", OUT / "lossless.webp")
        run("cwebp", "-lossless", "-exact", rgba, "-o", OUT / "lossless_alpha.webp")
        run("webpmux", "-set", "icc", OUT / "profile.bin", OUT / "lossless.webp", "-o", OUT / "profile.webp")
        second = tmp / "second.png"
        write_png(second, 16, 12, 4, 8, picture(16, 12, 4, phase=9)[::-1])
        run("img2webp", "-lossless", rgba, second, "-o", OUT / "animated.webp")

        # JPEG XL: lossy, lossless, lossless with alpha, 16 bits, an animation,
        # a picture of several groups.
        run("cjxl", rgb, OUT / "lossy.jxl", "-d", "1")
        run("djxl", OUT / "lossy.jxl", OUT / "lossy.jxl.ref.png", "--bits_per_sample=8")
        run("cjxl", rgb, OUT / "lossless.jxl", "-d", "0")
        run("cjxl", rgba, OUT / "lossless_alpha.jxl", "-d", "0")
        run("cjxl", deep, OUT / "deep16.jxl", "-d", "0")
        animated_png = tmp / "animated.png"
        Image.open(rgb).save(animated_png, save_all=True, append_images=[Image.open(second).convert("RGB")],
                             duration=100, loop=0)
        run("cjxl", animated_png, OUT / "animated.jxl", "-d", "0")
        # Four groups (the format cuts pictures into squares of 256), which the
        # reader decodes on several threads; the plain writer's source would
        # be large, so it is stored compressed.
        multigroup = tmp / "multigroup.png"
        write_png(multigroup, 512, 384, 3, 8, picture(512, 384, 3))
        Image.open(multigroup).save(OUT / "source_multigroup.png", optimize=True)
        run("cjxl", multigroup, OUT / "multigroup.jxl", "-d", "0")

        # GIF: plain, transparent index, interlaced, animated, each built
        # from palette indices, so source_gif*.png hold their exact pixels.
        def palette_picture(width, height, phase=0):
            indexed = Image.new("P", (width, height))
            indexed.putpalette([v for i in range(32) for v in (i * 8, 255 - i * 7, (i * 53) % 256)])
            indexed.putdata([(x // 2 + 8 * (y // 3) + phase) % 32 for y in range(height) for x in range(width)])
            return indexed
        plain = palette_picture(16, 12)
        plain.convert("RGB").save(OUT / "source_gif.png")
        plain.save(OUT / "plain.gif", interlace=False)
        plain.save(OUT / "transparent.gif", interlace=False, transparency=0)
        tall = palette_picture(16, 40)
        tall.convert("RGB").save(OUT / "source_gif_tall.png")
        tall.save(OUT / "interlaced.gif", interlace=True)
        plain.save(OUT / "animated.gif", save_all=True, append_images=[palette_picture(16, 12, 5)], duration=100,
                   loop=0, interlace=False)

if __name__ == "__main__":
    main()
