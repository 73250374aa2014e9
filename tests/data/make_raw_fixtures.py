#!/usr/bin/python3
"""Makes the camera RAW (DNG) reader fixtures in tests/data/raw.

Run by hand after changing it (Debian package python3-pil):
    /usr/bin/python3 tests/data/make_raw_fixtures.py
or, for the benchmark, one large DNG from a PPM picture with a full-size
JPEG preview:
    /usr/bin/python3 tests/data/make_raw_fixtures.py --from PICTURE.ppm OUT.dng

A DNG here is a Bayer mosaic (RGGB) of a known picture, written as TIFF by
hand. The camera is given the sRGB primaries (ColorMatrix1 is the XYZ to
linear sRGB matrix) and a neutral as-shot white, so a RAW decoder's sRGB
output with its default BT.709 gamma is the known picture again, up to what
demosaicing loses. The samples are the picture's 8-bit values; a
LinearizationTable turns them into linear sensor values between the black
and white levels.

Files (all from picture.png, the known picture):
  mosaic.dng            the mosaic alone, orientation 1
  mosaic_o3.dng, mosaic_o6.dng, mosaic_o8.dng
                        the same with Orientation 3, 6 and 8
  preview.dng           the mosaic with a full-size JPEG preview in a
                        sub-IFD; the preview is flat PREVIEW_COLOUR, so a
                        reader's result shows which picture it decoded
  preview_o6.dng        the same with Orientation 6
  preview_own_o8.dng    Orientation 6, its JPEG preview with an Exif
                        orientation of its own, 8
  preview_bitmap.dng    the mosaic with an uncompressed RGB preview
  small_4x3.dng         a 40 x 30 mosaic of the same ramps, for tests that
                        want the 4:3 shape of their other sources
Damaged ones, for the refusal table and the hostile-input tests:
  cut.dng               preview.dng cut inside the raw samples
  huge.dng              a mosaic declaring 60000 x 60000 pixels
  no_samples.dng        a mosaic whose strip lies past the end of the file
  garbage.nef           text with a RAW extension
The directory also holds two inputs the RAW fuzz target found, which this
script does not make: fuzzed_jpeg_samples.dng (a preview LibRaw unpacks
with libjpeg, cut short) and fuzzed_cfa_pattern.dng (a CFA pattern stored
past the end of the file, on which LibRaw 0.20's memory-buffer reader
crashes).
"""

import io
import pathlib
import struct
import sys

from PIL import Image

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "raw"

WIDTH, HEIGHT = 96, 64
BLACK, WHITE = 64, 4095
PREVIEW_COLOUR = (40, 160, 220)

BYTE, ASCII, SHORT, LONG, RATIONAL, SRATIONAL = 1, 2, 3, 4, 5, 10
TYPE_SIZE = {BYTE: 1, ASCII: 1, SHORT: 2, LONG: 4, RATIONAL: 8, SRATIONAL: 8}

# XYZ (D65) to linear sRGB, as DNG's ColorMatrix1 (XYZ to camera) wants it.
XYZ_TO_SRGB = [3.2406, -1.5372, -0.4986, -0.9689, 1.8758, 0.0415, 0.0557, -0.2040, 1.0570]


def bt709_to_linear(v):
    """The inverse of the BT.709 curve RAW decoders apply by default."""
    return v / 4.5 if v < 0.081 else ((v + 0.099) / 1.099) ** (1 / 0.45)


def linearization_table():
    return [BLACK + round(bt709_to_linear(v / 255) * (WHITE - BLACK)) for v in range(256)]


def entry_bytes(kind, values):
    if kind == ASCII:
        return values.encode() + b"\0"
    if kind in (RATIONAL, SRATIONAL):
        code = "<ii" if kind == SRATIONAL else "<II"
        return b"".join(struct.pack(code, round(v * 10000), 10000) for v in values)
    code = {BYTE: "B", SHORT: "H", LONG: "I"}[kind]
    return b"".join(struct.pack("<" + code, v) for v in values)


def ifd_block(entries, base):
    """One IFD at file offset `base`, its long values after it; no next IFD."""
    entries = sorted(entries)
    extra_at = base + 2 + 12 * len(entries) + 4
    head = struct.pack("<H", len(entries))
    extra = b""
    for tag, kind, values in entries:
        data = entry_bytes(kind, values)
        count = len(data) // TYPE_SIZE[kind]
        if len(data) <= 4:
            head += struct.pack("<HHI", tag, kind, count) + data.ljust(4, b"\0")
        else:
            head += struct.pack("<HHII", tag, kind, count, extra_at + len(extra))
            extra += data + (b"\0" if len(data) % 2 else b"")
    return head + struct.pack("<I", 0) + extra


def mosaic(picture):
    """The RGGB mosaic of an RGB picture: one 8-bit sample a pixel."""
    width, height = picture.size
    rgb = picture.tobytes()
    samples = bytearray(width * height)
    for y in range(height):
        row = rgb[3 * width * y : 3 * width * (y + 1)]
        out = samples[width * y : width * (y + 1)]
        if y % 2 == 0:
            out[0::2] = row[0::6]  # red
            out[1::2] = row[4::6]  # green
        else:
            out[0::2] = row[1::6]  # green
            out[1::2] = row[5::6]  # blue
        samples[width * y : width * (y + 1)] = out
    return bytes(samples)


def raw_entries(width, height, orientation, samples_at, samples_size):
    return [
        (254, LONG, [0]),
        (256, LONG, [width]),
        (257, LONG, [height]),
        (258, SHORT, [8]),
        (259, SHORT, [1]),
        (262, SHORT, [32803]),  # CFA
        (271, ASCII, "Plavenor"),
        (272, ASCII, "Test Mosaic"),
        (273, LONG, [samples_at]),
        (274, SHORT, [orientation]),
        (277, SHORT, [1]),
        (278, LONG, [height]),
        (279, LONG, [samples_size]),
        (284, SHORT, [1]),
        (33421, SHORT, [2, 2]),  # CFARepeatPatternDim
        (33422, BYTE, [0, 1, 1, 2]),  # CFAPattern: R G / G B
        (50706, BYTE, [1, 4, 0, 0]),  # DNGVersion
        (50707, BYTE, [1, 1, 0, 0]),  # DNGBackwardVersion
        (50708, ASCII, "Plavenor Test Mosaic"),
        (50712, SHORT, linearization_table()),
        (50714, LONG, [BLACK]),
        (50717, LONG, [WHITE]),
        (50721, SRATIONAL, XYZ_TO_SRGB),  # ColorMatrix1
        (50728, RATIONAL, [1, 1, 1]),  # AsShotNeutral
        (50778, SHORT, [21]),  # CalibrationIlluminant1: D65
    ]


def preview_entries(width, height, jpeg, data_at, size):
    entries = [
        (254, LONG, [1]),
        (256, LONG, [width]),
        (257, LONG, [height]),
        (258, SHORT, [8, 8, 8]),
        (259, SHORT, [7 if jpeg else 1]),
        (262, SHORT, [6 if jpeg else 2]),
        (273, LONG, [data_at]),
        (277, SHORT, [3]),
        (278, LONG, [height]),
        (279, LONG, [size]),
        (284, SHORT, [1]),
    ]
    return entries


def dng(picture, orientation=1, preview=None, preview_jpeg=True, declared=None, preview_orientation=None):
    """A DNG of `picture`'s mosaic, with `preview` (a PIL image) in a sub-IFD."""
    width, height = declared or picture.size
    samples = mosaic(picture)
    preview_data = b""
    if preview is not None:
        if preview_jpeg:
            buffer = io.BytesIO()
            options = {}
            if preview_orientation:
                exif = Image.Exif()
                exif[0x0112] = preview_orientation
                options["exif"] = exif.tobytes()
            preview.save(buffer, "JPEG", quality=90, **options)
            preview_data = buffer.getvalue()
        else:
            preview_data = preview.tobytes()

    def layout(samples_at, preview_at, sub_at):
        entries = raw_entries(width, height, orientation, samples_at, len(samples))
        if preview is not None:
            entries.append((330, LONG, [sub_at]))  # SubIFDs
        ifd0 = ifd_block(entries, 8)
        sub = b""
        if preview is not None:
            sub = ifd_block(preview_entries(*preview.size, preview_jpeg, preview_at, len(preview_data)),
                            8 + len(ifd0))
        return ifd0, sub

    # Sizes do not depend on the offsets: lay out once to learn them.
    ifd0, sub = layout(0, 0, 0)
    sub_at = 8 + len(ifd0)
    preview_at = sub_at + len(sub)
    samples_at = preview_at + len(preview_data)
    ifd0, sub = layout(samples_at, preview_at, sub_at)
    return b"II*\0" + struct.pack("<I", 8) + ifd0 + sub + preview_data + samples


def known_picture(width=WIDTH, height=HEIGHT):
    """Smooth ramps (demosaicing is exact on none, close on these), with a
    white band at the top: the decoder's auto-brightening then finds its
    white point at the white level and leaves the picture as it is."""
    picture = Image.new("RGB", (width, height))
    pixels = picture.load()
    for y in range(height):
        for x in range(width):
            if y < 4:
                pixels[x, y] = (255, 255, 255)
            else:
                pixels[x, y] = (40 + 180 * x // (width - 1), 200 - 150 * y // (height - 1),
                                60 + 120 * (x + y) // (width + height - 2))
    return picture


def write_fixtures():
    OUT.mkdir(exist_ok=True)
    picture = known_picture()
    picture.save(OUT / "picture.png")
    flat = Image.new("RGB", picture.size, PREVIEW_COLOUR)
    files = {
        "mosaic.dng": dng(picture),
        "mosaic_o3.dng": dng(picture, 3),
        "mosaic_o6.dng": dng(picture, 6),
        "mosaic_o8.dng": dng(picture, 8),
        "preview.dng": dng(picture, preview=flat),
        "preview_o6.dng": dng(picture, 6, preview=flat),
        "preview_own_o8.dng": dng(picture, 6, preview=flat, preview_orientation=8),
        "preview_bitmap.dng": dng(picture, preview=flat, preview_jpeg=False),
        "small_4x3.dng": dng(known_picture(40, 30)),
        "huge.dng": dng(picture, declared=(60000, 60000)),
        "garbage.nef": b"This is not a camera RAW file, only a text with a RAW extension.\n",
    }
    preview = files["preview.dng"]
    files["cut.dng"] = preview[: len(preview) - WIDTH * HEIGHT // 2]
    whole = files["mosaic.dng"]
    files["no_samples.dng"] = whole[: len(whole) - WIDTH * HEIGHT]
    for name, data in files.items():
        (OUT / name).write_bytes(data)


def write_from(source, target):
    picture = Image.open(source).convert("RGB")
    # The mosaic needs even sides.
    picture = picture.crop((0, 0, picture.width & ~1, picture.height & ~1))
    pathlib.Path(target).write_bytes(dng(picture, preview=picture))


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--from":
        write_from(sys.argv[2], sys.argv[3])
    else:
        write_fixtures()
