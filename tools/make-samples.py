#!/usr/bin/env python3
"""Writes the sample images in samples/ that `make run` turns into thumbnails.

Standard library only; run it again to regenerate them byte for byte.
"""
import math
import pathlib
import struct

SAMPLES = pathlib.Path(__file__).resolve().parent.parent / "samples"


def write_bmp(name, width, height, bits, pixel):
    """pixel(x, y) gives (b, g, r[, a]) or a grey level for 8 bits; y = 0 is the top row."""
    bytes_per_pixel = bits // 8
    row_size = (width * bytes_per_pixel + 3) & ~3
    palette = b"".join(bytes((level, level, level, 0)) for level in range(256)) if bits == 8 else b""
    rows = []
    for y in reversed(range(height)):  # BMP rows run bottom-up
        row = bytearray()
        for x in range(width):
            value = pixel(x, y)
            row += bytes((value,)) if bits == 8 else bytes(value)
        row += bytes(row_size - len(row))
        rows.append(bytes(row))
    data = b"".join(rows)
    offset = 14 + 40 + len(palette)
    header = b"BM" + struct.pack("<IHHI", offset + len(data), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                       256 if bits == 8 else 0, 0)
    (SAMPLES / name).write_bytes(header + info + palette + data)


def gradient(x, y):
    return (255 * y // 95, 128, 255 * x // 127)


def checker(x, y):
    return 230 if (x // 12 + y // 12) % 2 else 40


def badge(x, y):
    # An opaque disc on a transparent square: something for auto-crop to trim.
    inside = math.hypot(x - 31.5, y - 31.5) < 20
    return (40, 160, 230, 255) if inside else (0, 0, 0, 0)


def stripes(x, y):
    return (60, 200, 90) if (y // 10) % 2 else (250, 250, 250)


if __name__ == "__main__":
    SAMPLES.mkdir(exist_ok=True)
    write_bmp("gradient.bmp", 128, 96, 24, gradient)
    write_bmp("checker-grey.bmp", 96, 96, 8, checker)
    write_bmp("badge.bmp", 64, 64, 32, badge)
    write_bmp("tall-stripes.bmp", 40, 160, 24, stripes)
