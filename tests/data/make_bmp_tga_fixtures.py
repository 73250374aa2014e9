#!/usr/bin/python3
"""Makes the BMP and TGA reader fixtures in tests/data/bmp_tga.

Run by hand after changing it (Debian packages python3-pil and imagemagick):
    /usr/bin/python3 tests/data/make_bmp_tga_fixtures.py

Each fixture is one small picture, built here, stored by Pillow or
ImageMagick in one BMP or TGA variant. expected_pixels.txt lists, a line per
file: name, width, height, bits per pixel the reader must deliver, and the
pixels it must deliver as hex (rows bottom row first, R G B (A), grey, or
grey and alpha). Every file is read back with ImageMagick and compared with
its picture, so a fixture that its writer got wrong is never committed.
The tests need neither tool.
"""

import io
import pathlib
import subprocess
import sys

from PIL import Image

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "bmp_tga"
MAGICK = "/usr/bin/convert"
WIDTH, HEIGHT = 13, 5



def survivors(bits):
    """Sample values that come back unchanged from `bits`-bit storage whether
    the writer rounds or truncates: v = c widened by repeating its bits, and
    v * max / 255 truncates to c."""
    top = (1 << bits) - 1
    widened = [(c << (8 - bits)) | (c >> (2 * bits - 8)) for c in range(top + 1)]
    return [v for c, v in enumerate(widened) if v * top // 255 == c]


FIVE_BIT = survivors(5)
SIX_BIT = survivors(6)


def colour_at(x, y, count):
    """A pattern index with runs (even rows) and varied stretches (odd rows)."""
    if y == 0:
        return (1 if x < 9 else 2) % count  # one long run, for the run-length writers
    if y % 2 == 0:
        return (x // 3 + y) % count
    return (x * 7 + y) % count


def colour_picture(colours):
    picture = Image.new("RGB", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            picture.putpixel((x, y), colours[colour_at(x, y, len(colours))])
    return picture


def rgba_picture(colours, alphas):
    picture = Image.new("RGBA", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            r, g, b = colours[colour_at(x, y, len(colours))]
            picture.putpixel((x, y), (r, g, b, alphas[(x + 2 * y) % len(alphas)]))
    return picture


def grey_picture():
    picture = Image.new("L", (WIDTH, HEIGHT))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            picture.putpixel((x, y), 7 if y == 0 and x < 9 else (x * 37 + y * 91) % 256)
    return picture


# Twelve colours for palette pictures; sixteen 5-5-5 and 5-6-5 colours.
PALETTE_COLOURS = [(255, 0, 0), (0, 128, 255), (20, 200, 40), (250, 250, 10), (0, 0, 0), (255, 255, 255),
                   (120, 30, 190), (7, 77, 177), (200, 100, 50), (9, 60, 3), (90, 90, 90), (64, 255, 200)]
RGB555_COLOURS = [(FIVE_BIT[3 * i % len(FIVE_BIT)], FIVE_BIT[(7 * i + 5) % len(FIVE_BIT)],
                   FIVE_BIT[(11 * i + 9) % len(FIVE_BIT)]) for i in range(16)]
RGB565_COLOURS = [(FIVE_BIT[3 * i % len(FIVE_BIT)], SIX_BIT[(13 * i + 3) % len(SIX_BIT)],
                   FIVE_BIT[(11 * i + 9) % len(FIVE_BIT)]) for i in range(16)]
ALPHAS = [255, 0, 128, 64, 200, 1]


def magick(picture, output_spec, *options):
    """Stores `picture` with ImageMagick: PNG in, options, then e.g. BMP3:x.bmp."""
    data = io.BytesIO()
    picture.save(data, "PNG")
    subprocess.run([MAGICK, "png:-", *options, output_spec], input=data.getvalue(), check=True)


def pillow(picture, path, **options):
    picture.save(path, **options)


def magick_rgba(path):
    """The file's pixels as ImageMagick reads them, top row first, RGBA."""
    return subprocess.run([MAGICK, str(path), "-auto-orient", "-depth", "8", "rgba:-"], capture_output=True, check=True).stdout


def pillow_rgba(path):
    """The file's pixels as Pillow reads them, top row first, RGBA."""
    with Image.open(path) as stored:
        return stored.convert("RGBA").tobytes()


def expected_bytes(picture, mode):
    """Pixels in the reader's layout: bottom row first, `mode` samples."""
    converted = picture.convert(mode)
    rows = [converted.tobytes()[y * WIDTH * len(mode):(y + 1) * WIDTH * len(mode)] for y in range(HEIGHT)]
    return b"".join(reversed(rows))


def comparable_alpha(rgba, mode, alpha_bits):
    """Alpha the variant cannot store is not compared; ImageMagick reads a
    1-bit alpha of 1 as 128, so such alpha is compared as zero or not."""
    if "A" not in mode:
        return bytes(b if i % 4 != 3 else 255 for i, b in enumerate(rgba))
    if alpha_bits == 1:
        return bytes(b if i % 4 != 3 else 255 * (b != 0) for i, b in enumerate(rgba))
    return rgba


def fixture(name, picture, mode, store, alpha_bits=8, read_back=magick_rgba):
    """Stores `picture` as tests/data/bmp_tga/<name> and returns its manifest line."""
    path = OUT / name
    store(path)
    got = comparable_alpha(read_back(path), mode, alpha_bits)
    want = comparable_alpha(picture.convert("RGBA").tobytes(), mode, alpha_bits)
    if got != want:
        sys.exit(f"{name}: the writer did not store the picture faithfully")
    bits = {"L": 8, "LA": 16, "RGB": 24, "RGBA": 32}[mode]
    return f"{name} {WIDTH} {HEIGHT} {bits} {expected_bytes(picture, mode).hex()}"


def main():
    OUT.mkdir(exist_ok=True)
    palette = colour_picture(PALETTE_COLOURS)
    two_colours = colour_picture([(200, 30, 30), (30, 30, 200)])
    black_white = colour_picture([(0, 0, 0), (255, 255, 255)]).convert("1")
    grey = grey_picture()
    rgb555 = colour_picture(RGB555_COLOURS)
    rgb565 = colour_picture(RGB565_COLOURS)
    rgba = rgba_picture(PALETTE_COLOURS, ALPHAS)
    rgba1555 = rgba_picture(RGB555_COLOURS, [255, 0])
    grey_alpha = Image.merge("LA", (grey, rgba.getchannel("A")))
    indexed = palette.quantize(colors=len(PALETTE_COLOURS))

    lines = [
        # BMP: palettes of 1, 4 and 8 bits, RLE8, bit fields, V5 and OS/2 headers.
        fixture("bmp_1bit_grey.bmp", black_white, "L", lambda p: pillow(black_white, p)),
        fixture("bmp_1bit_colour.bmp", two_colours, "RGB", lambda p: magick(two_colours, f"BMP3:{p}", "-type", "Palette")),
        fixture("bmp_4bit.bmp", palette, "RGB", lambda p: magick(palette, f"BMP3:{p}", "-type", "Palette")),
        fixture("bmp_8bit_palette.bmp", palette, "RGB", lambda p: pillow(indexed, p)),
        fixture("bmp_8bit_grey.bmp", grey, "L", lambda p: pillow(grey, p)),
        fixture("bmp_rle8.bmp", palette, "RGB",
                lambda p: magick(palette, f"BMP3:{p}", "-type", "Palette", "-compress", "RLE")),
        fixture("bmp_16bit_565.bmp", rgb565, "RGB",
                lambda p: magick(rgb565, f"BMP:{p}", "-type", "TrueColor", "-define", "bmp:subtype=RGB565")),
        fixture("bmp_16bit_555.bmp", rgb555, "RGB",
                lambda p: magick(rgb555, f"BMP:{p}", "-type", "TrueColor", "-define", "bmp:subtype=RGB555")),
        fixture("bmp_16bit_1555.bmp", rgba1555, "RGBA",
                lambda p: magick(rgba1555, f"BMP:{p}", "-type", "TrueColorAlpha", "-define", "bmp:subtype=ARGB1555"),
                alpha_bits=1),
        fixture("bmp_24bit_v5.bmp", palette, "RGB", lambda p: magick(palette, f"BMP:{p}", "-type", "TrueColor")),
        fixture("bmp_32bit_v5_alpha.bmp", rgba, "RGBA", lambda p: magick(rgba, f"BMP:{p}", "-type", "TrueColorAlpha")),
        fixture("bmp_32bit_rgba.bmp", rgba, "RGBA", lambda p: pillow(rgba, p)),
        fixture("bmp_os2_24bit.bmp", palette, "RGB", lambda p: magick(palette, f"BMP2:{p}", "-type", "TrueColor")),
        fixture("bmp_os2_palette.bmp", palette, "RGB", lambda p: magick(palette, f"BMP2:{p}", "-type", "Palette")),
        # TGA: types 1, 2, 3 and their run-length forms 9, 10, 11; both origins.
        fixture("tga_24bit.tga", palette, "RGB", lambda p: pillow(palette, p, id_section=b"plavenor")),
        fixture("tga_24bit_rle.tga", palette, "RGB", lambda p: pillow(palette, p, compression="tga_rle")),
        fixture("tga_32bit_top_left.tga", rgba, "RGBA", lambda p: pillow(rgba, p, orientation=1)),
        fixture("tga_32bit_rle_top_left.tga", rgba, "RGBA",
                lambda p: pillow(rgba, p, compression="tga_rle", orientation=1)),
        fixture("tga_grey.tga", grey, "L", lambda p: pillow(grey, p)),
        fixture("tga_grey_rle.tga", grey, "L", lambda p: pillow(grey, p, compression="tga_rle")),
        # ImageMagick 6 reads 16-bit grey TGA as 5-5-5 colour.
        fixture("tga_grey_alpha.tga", grey_alpha, "LA", lambda p: pillow(grey_alpha, p), read_back=pillow_rgba),
        fixture("tga_mapped.tga", palette, "RGB", lambda p: pillow(indexed, p)),
        fixture("tga_mapped_rle.tga", palette, "RGB", lambda p: pillow(indexed, p, compression="tga_rle")),
        # ImageMagick 6 stores TGA rows top row first, so it is told to declare that origin.
        fixture("tga_magick_24bit_rle.tga", palette, "RGB",
                lambda p: magick(palette, f"TGA:{p}", "-type", "TrueColor", "-compress", "RLE", "-orient", "TopLeft")),
        fixture("tga_magick_mapped_rle.tga", palette, "RGB",
                lambda p: magick(palette, f"TGA:{p}", "-type", "Palette", "-compress", "RLE", "-orient", "TopLeft")),
    ]
    (OUT / "expected_pixels.txt").write_text("\n".join(lines) + "\n")


if __name__ == "__main__":
    main()
