#!/usr/bin/python3
"""Makes the fixtures in tests/data/wild: small files shaped like those that
other decoders read and ours once did not.

Run by hand after changing it (Debian packages libtiff-tools, webp,
libjxl-tools, python3-pil, imagemagick):
    /usr/bin/python3 tests/data/make_wild_fixtures.py

- Orientation: one upright picture per layout (shown_*.png) is stored turned
  the other way for each Exif orientation 1-8 and tagged with it, so every
  file of a layout shows the same picture. TIFF: 1-bit CCITT Group 4 and
  planar 8-bit RGB (both read through libtiff's RGBA interface) and
  contiguous 8-bit RGB strips (read strip by strip); WebP: lossless with an
  EXIF chunk, odd orientations with the "Exif\\0\\0" prefix some writers add.
  ImageMagick's -auto-orient (TIFF) and Pillow's exif_transpose (WebP) check
  each file against its shown picture.
- premultiplied.jxl: lossless JPEG XL whose alpha channel is flagged
  premultiplied (the flag set in the header cjxl wrote);
  premultiplied.jxl.ref.png holds its samples divided by alpha.
  extension.jxl: shown_colour.png with a header extension libjxl skips,
  saying so on standard error.
- GIFs: a first frame whose data ends the file without its block terminator
  or trailer, one followed by a broken extension, and one without any colour
  table; *.ref.png hold the pictures Pillow reads from them.
- WebP alpha: a lossless RGBA bitstream in an extended (VP8X) header whose
  flags say no alpha, the same bitstream in the simple format, and an
  animation whose header says no alpha; alpha_undeclared.webp.ref.png is
  dwebp's decode of the first (and the animation's first frame).
- PNG Exif outside eXIf-before-IDAT, each form for orientations 1-8 of
  shown_colour.png: png_after_* as ImageMagick rewrites a PNG with Exif
  (the eXIf chunk after the image data); png_app1_* where ImageMagick keeps
  an "app1" profile as a "Raw profile type app1" tEXt chunk (zTXt when
  longer: the even ones carry padding); png_text_* hold "Raw profile type
  exif" as older ImageMagick wrote it, in zTXt, tEXt, compressed and plain
  iTXt in turn, before the image data for 1-4 and after it for 5-8.
- grey_linear.jxl, grey_alpha_gamma.jxl: lossless JPEG XL made by cjxl from
  grey (and grey with alpha) PNGs carrying grey ICC profiles that Little CMS
  builds (linear, and gamma 1.8); libjxl delivers them as RGB(A) with their
  grey profile. *.ref.png hold Little CMS's own conversion of the same
  pixels to its built-in sRGB (perceptual, through Pillow's ImageCms).
The tests need none of the tools.
"""

import pathlib
import struct
import subprocess
import tempfile
import ctypes
import io
import zlib

from PIL import Image, ImageCms, ImageOps

HERE = pathlib.Path(__file__).resolve().parent
OUT = HERE / "wild"

# Stored = shown turned back: the inverse of what exif_transpose does for each tag.
UNDO_ORIENTATION = {
    1: None,
    2: Image.Transpose.FLIP_LEFT_RIGHT,
    3: Image.Transpose.ROTATE_180,
    4: Image.Transpose.FLIP_TOP_BOTTOM,
    5: Image.Transpose.TRANSPOSE,
    6: Image.Transpose.ROTATE_90,
    7: Image.Transpose.TRANSVERSE,
    8: Image.Transpose.ROTATE_270,
}


def run(*command):
    subprocess.run([str(c) for c in command], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def stored_for(shown, orientation):
    undo = UNDO_ORIENTATION[orientation]
    return shown.copy() if undo is None else shown.transpose(undo)


def check_shows(path, shown, tmp=None):
    """Pillow, or for TIFFs ImageMagick (Pillow's libtiff path turns some itself), must show `shown`."""
    if tmp is None:
        with Image.open(path) as image:
            upright = ImageOps.exif_transpose(image).convert(shown.mode)
    else:
        upright_path = tmp / "upright.png"
        run("convert", path, "-auto-orient", upright_path)
        with Image.open(upright_path) as image:
            upright = image.convert(shown.mode)
    assert upright.size == shown.size and upright.tobytes() == shown.tobytes(), path


def bilevel_shown():
    # No two turns alike, every edge holding both colours (auto-crop keeps it whole).
    rows = ["#..#.##...#.",
            ".#...#.##..#",
            "##.#....#.#.",
            "..##.#.#...#",
            "#.#..###.#.."]
    image = Image.new("1", (len(rows[0]), len(rows)))
    image.putdata([255 if c == "#" else 0 for row in rows for c in row])
    turns = {(stored_for(image, o).size, stored_for(image, o).tobytes()) for o in UNDO_ORIENTATION}
    assert len(turns) == 8
    return image


def colour_shown():
    image = Image.new("RGB", (9, 4))
    image.putdata([(x * 28, y * 80, (x * 37 + y * 91) % 256) for y in range(4) for x in range(9)])
    return image


def make_tiffs(tmp):
    bilevel = bilevel_shown()
    colour = colour_shown()
    bilevel.convert("RGB").save(OUT / "shown_bilevel.png")
    colour.save(OUT / "shown_colour.png")
    # tiffcp options of each layout, and its shown picture.
    layouts = {
        "g4": (("-c", "g4"), bilevel),
        "planar": (("-p", "separate"), colour),
        "strips": (("-c", "lzw", "-r", "2"), colour),
    }
    for orientation in range(1, 9):
        for name, (options, shown) in layouts.items():
            plain = tmp / "plain.tif"
            stored_for(shown, orientation).save(plain, compression="raw")
            target = OUT / f"{name}_o{orientation}.tif"
            run("tiffcp", *options, plain, target)
            run("tiffset", "-s", "274", orientation, target)
            check_shows(target, shown, tmp)


def exif_payload(orientation):
    # Little-endian TIFF header, one IFD holding Orientation as one SHORT.
    return b"II*\0" + struct.pack("<IH", 8, 1) + struct.pack("<HHIHH", 0x0112, 3, 1, orientation, 0) + b"\0" * 4


def make_webp_orientations(tmp):
    colour = colour_shown()
    for orientation in range(1, 9):
        source = tmp / "stored.png"
        stored_for(colour, orientation).save(source)
        plain = tmp / "plain.webp"
        run("cwebp", "-lossless", source, "-o", plain)
        exif = tmp / "exif.bin"
        exif.write_bytes((b"Exif\0\0" if orientation % 2 else b"") + exif_payload(orientation))
        target = OUT / f"webp_o{orientation}.webp"
        run("webpmux", "-set", "exif", exif, plain, "-o", target)
        check_shows(target, colour)


class Bits:
    """Reads a JPEG XL codestream's fields: least significant bit first."""

    def __init__(self, data):
        self.data, self.pos = data, 0

    def u(self, n):
        value = 0
        for i in range(n):
            value |= ((self.data[self.pos >> 3] >> (self.pos & 7)) & 1) << i
            self.pos += 1
        return value

    def u32(self, distribution):
        offset, bits = distribution[self.u(2)]
        return offset + self.u(bits)

    def enum(self):
        return self.u32([(0, 0), (1, 0), (2, 4), (18, 6)])


def bits_of(data, start, end):
    return [(data[i >> 3] >> (i & 7)) & 1 for i in range(start, end)]


def with_bits_replaced(data, position, old_length, new_bits):
    """`data` with `old_length` bits at `position` replaced; the change must be whole bytes long, so
    the frames after the headers stay byte-aligned."""
    assert (len(new_bits) - old_length) % 8 == 0
    bits = bits_of(data, 0, position) + new_bits + bits_of(data, position + old_length, len(data) * 8)
    return bytes(sum(bit << i for i, bit in enumerate(bits[k:k + 8])) for k in range(0, len(bits), 8))


def jxl_header_fields(data):
    """Bit positions of the alpha channel's settings (None without alpha) and of the extensions
    field in the image metadata of a codestream as Debian's cjxl writes a small sRGB picture."""
    assert data[:2] == b"\xff\x0a", "bare codestream"
    r = Bits(data)
    r.pos = 16
    size = [(1, 9), (1, 13), (1, 18), (1, 30)]
    div8 = r.u(1)
    r.u(5) if div8 else r.u32(size)
    if r.u(3) == 0:
        r.u(5) if div8 else r.u32(size)
    assert r.u(1) == 0, "metadata not all default"
    assert r.u(1) == 0, "no orientation, preview or animation"
    assert r.u(1) == 0, "integer samples"
    r.u32([(8, 0), (10, 0), (12, 0), (1, 6)])
    r.u(1)  # modular_16bit_buffers
    extra_channels = r.u32([(0, 0), (1, 0), (2, 4), (1, 12)])
    alpha_at = r.pos if extra_channels else None
    for _ in range(extra_channels):
        assert r.u(1) == 1, "alpha channel with default settings"
    assert r.u(1) == 0, "not XYB"
    assert r.u(1) == 0 and r.u(1) == 0, "colour encoding given by enums"
    colour_space = r.enum()
    assert r.enum() == 1, "D65"
    if colour_space != 1:
        assert r.enum() == 1, "sRGB primaries"
    if r.u(1):
        r.u(24)
    else:
        r.enum()
    r.enum()  # rendering intent
    extensions_at = r.pos
    assert r.u(2) == 0, "no extensions"
    return alpha_at, extensions_at


def flag_alpha_premultiplied(data):
    alpha_at, _ = jxl_header_fields(data)
    # For the one bit of default settings: type alpha (selector 0), integer
    # samples of 1 + 7 = 8 bits (selector 3, six bits), dim_shift 0 and an
    # empty name (selectors 0), then alpha_associated.
    return with_bits_replaced(data, alpha_at, 1, [0, 0, 0, 0, 1, 1, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 1])


def add_unknown_extension(data):
    _, extensions_at = jxl_header_fields(data)
    # Extension 0 present (selector 1, 1 + 0), 1 + 5 = 6 bits long
    # (selector 1), then those six bits, which the decoder skips.
    return with_bits_replaced(data, extensions_at, 2, [1, 0, 0, 0, 0, 0] + [1, 0, 1, 0, 1, 0] + [0] * 6)


def make_premultiplied_jxl(tmp):
    # Premultiplied samples stored as they are; the flag then says so (cjxl
    # of Debian 12 drops its --premultiply, and its encoder library aborts
    # on a premultiplied alpha channel).
    premultiplied = [(122, 61, 61, 125), (10, 200, 40, 255), (64, 64, 64, 64), (0, 0, 0, 0),
                     (80, 40, 20, 200), (1, 0, 0, 1), (29, 59, 88, 250), (100, 50, 0, 128)]
    image = Image.new("RGBA", (4, 2))
    image.putdata(premultiplied)
    source = tmp / "premultiplied.png"
    image.save(source)
    plain = tmp / "plain.jxl"
    run("cjxl", source, plain, "-d", "0")
    (OUT / "premultiplied.jxl").write_bytes(flag_alpha_premultiplied(plain.read_bytes()))
    # A picture with a header extension this library does not know.
    colour = tmp / "colour.png"
    colour_shown().save(colour)
    run("cjxl", colour, plain, "-d", "0")
    (OUT / "extension.jxl").write_bytes(add_unknown_extension(plain.read_bytes()))
    # djxl writes the stored samples; the straight ones are computed here.
    straight = [tuple(min(255, round(c * 255 / a)) if a else 0 for c in (r, g, b)) + (a,)
                for r, g, b, a in premultiplied]
    image.putdata(straight)
    image.save(OUT / "premultiplied.jxl.ref.png")


def gif_sub_blocks(data, start):
    """The offset just past the sub-block chain starting at `start` (its 0 terminator included)."""
    position = start
    while data[position] != 0:
        position += 1 + data[position]
    return position + 1


def first_frame_end(data):
    """The offset just past the first frame's image data and its block terminator."""
    flags = data[10]
    position = 13 + (3 << ((flags & 7) + 1) if flags & 0x80 else 0)
    while data[position] == 0x21:
        position = gif_sub_blocks(data, position + 2)
    assert data[position] == 0x2C
    local = data[position + 9]
    position += 10 + (3 << ((local & 7) + 1) if local & 0x80 else 0)
    return gif_sub_blocks(data, position + 1)


def make_gifs(tmp):
    shown = Image.new("P", (10, 7))
    shown.putpalette([v for i in range(8) for v in (i * 32, 255 - i * 30, (i * 97) % 256)])
    shown.putdata([(x + 2 * y) % 8 for y in range(7) for x in range(10)])
    plain = tmp / "plain.gif"
    shown.save(plain, interlace=False)
    whole = plain.read_bytes()
    end = first_frame_end(whole)
    # The file ends with the last data sub-block: no terminator, no trailer.
    (OUT / "cut_after_frame.gif").write_bytes(whole[:end - 1])
    # A comment extension whose sub-block runs past the end of the file.
    (OUT / "broken_extension.gif").write_bytes(whole[:end] + b"\x21\xfe\x40broken")
    shown.convert("RGB").save(OUT / "first_frame.gif.ref.png")

    # No global and no local colour table: indices read as grey levels.
    flags = whole[10]
    table = 3 << ((flags & 7) + 1)
    bare = whole[:10] + bytes([flags & 0x7F]) + whole[11:13] + whole[13 + table:]
    (OUT / "no_colour_table.gif").write_bytes(bare)
    with Image.open(OUT / "no_colour_table.gif") as image:
        image.convert("RGB").save(OUT / "no_colour_table.gif.ref.png")
    for name in ["cut_after_frame.gif", "broken_extension.gif"]:
        with Image.open(OUT / name) as image:
            assert image.convert("RGB").tobytes() == shown.convert("RGB").tobytes(), name


def riff_chunks(data):
    position = 12
    while position < len(data):
        kind, size = data[position:position + 4], struct.unpack("<I", data[position + 4:position + 8])[0]
        yield kind, data[position + 8:position + 8 + size]
        position += 8 + size + (size & 1)


def make_undeclared_alpha_webp(tmp):
    image = Image.new("RGBA", (6, 3))
    image.putdata([(x * 40, y * 100, 200, 255 if (x + y) % 3 else 90) for y in range(3) for x in range(6)])
    source = tmp / "alpha.png"
    image.save(source)
    simple = tmp / "simple.webp"
    run("cwebp", "-lossless", "-exact", source, "-o", simple)
    data = simple.read_bytes()
    chunks = dict(riff_chunks(data))
    bitstream = chunks[b"VP8L"]
    # The VP8L header's alpha_is_used bit (bit 28 of the 32 after the signature).
    assert bitstream[4] & 0x10
    (OUT / "alpha_simple.webp").write_bytes(data)
    # Extended header whose flags claim no alpha, around the same bitstream.
    vp8x = struct.pack("<I", 0) + struct.pack("<I", image.width - 1)[:3] + struct.pack("<I", image.height - 1)[:3]
    body = b"WEBP" + b"VP8X" + struct.pack("<I", len(vp8x)) + vp8x
    body += b"VP8L" + struct.pack("<I", len(bitstream)) + bitstream + (b"\0" if len(bitstream) & 1 else b"")
    (OUT / "alpha_undeclared.webp").write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)
    run("dwebp", OUT / "alpha_undeclared.webp", "-o", OUT / "alpha_undeclared.webp.ref.png")
    # An animation of two such frames whose header's alpha flag is cleared.
    opaque = tmp / "opaque.png"
    image.convert("RGB").save(opaque)
    animated = tmp / "animated.webp"
    run("img2webp", "-lossless", source, opaque, "-o", animated)
    data = bytearray(animated.read_bytes())
    assert data[12:16] == b"VP8X" and data[20] & 0x10
    data[20] &= ~0x10
    (OUT / "alpha_undeclared_animated.webp").write_bytes(bytes(data))
    with Image.open(OUT / "alpha_undeclared.webp.ref.png") as decoded:
        assert decoded.mode == "RGBA" and decoded.tobytes() == image.tobytes()


def png_chunks(data):
    position = 8
    while position < len(data):
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        yield kind, data[position + 8:position + 8 + length]
        position += 12 + length


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def with_chunk(data, chunk, after):
    """`data` with `chunk` inserted after the first chunk of type `after`."""
    position = 8
    while True:
        length, kind = struct.unpack(">I4s", data[position:position + 8])
        position += 12 + length
        if kind == after:
            return data[:position] + chunk + data[position:]


def raw_profile_text(name, profile):
    # ImageMagick's layout: name, length padded to 8, hex in lines of 72 digits.
    digits = profile.hex()
    lines = "\n".join(digits[i:i + 72] for i in range(0, len(digits), 72))
    return f"\n{name}\n{len(profile):8d}\n{lines}\n".encode("latin-1")


def raw_exif_chunk(form, text):
    keyword = b"Raw profile type exif\0"
    if form == "zTXt":
        return png_chunk(b"zTXt", keyword + b"\0" + zlib.compress(text))
    if form == "tEXt":
        return png_chunk(b"tEXt", keyword + text)
    compressed = form == "iTXt compressed"
    return png_chunk(b"iTXt", keyword + bytes([compressed, 0]) + b"\0\0" + (zlib.compress(text) if compressed else text))


def exif_orientation_of(payload):
    exif = Image.Exif()
    exif.load(payload)
    return exif.get(0x0112)


MAGICK_ORIENTATIONS = ["TopLeft", "TopRight", "BottomRight", "BottomLeft",
                       "LeftTop", "RightTop", "RightBottom", "LeftBottom"]
# No time stamps, so the files come out the same each run.
MAGICK_PNG = ["-define", "png:exclude-chunks=date,time"]


def make_png_exif_forms(tmp):
    colour = colour_shown()
    text_forms = ["zTXt", "tEXt", "iTXt compressed", "iTXt"]
    exif_source = tmp / "exif.jpg"
    colour.save(exif_source, exif=b"Exif\0\0" + exif_payload(1))
    for orientation in range(1, 9):
        stored = tmp / "stored.png"
        stored_for(colour, orientation).save(stored)
        payload = b"Exif\0\0" + exif_payload(orientation)

        # ImageMagick writes the Exif of a JPEG (its profiles copied over),
        # the orientation tag set from -orient.
        target = OUT / f"png_after_o{orientation}.png"
        run("convert", stored, "-profile", exif_source, "-orient", MAGICK_ORIENTATIONS[orientation - 1], *MAGICK_PNG,
            target)
        kinds = [kind for kind, _ in png_chunks(target.read_bytes())]
        assert kinds.index(b"eXIf") > kinds.index(b"IDAT"), target
        check_shows(target, colour)

        profile = tmp / "exif.app1"
        profile.write_bytes(payload + (b"\0" * 200 if orientation % 2 == 0 else b""))
        target = OUT / f"png_app1_o{orientation}.png"
        run("convert", stored, "-profile", profile, *MAGICK_PNG, target)
        texts = {kind: data for kind, data in png_chunks(target.read_bytes()) if kind in (b"tEXt", b"zTXt")}
        kind = b"zTXt" if orientation % 2 == 0 else b"tEXt"
        keyword, _, rest = texts[kind].partition(b"\0")
        assert keyword == b"Raw profile type app1", target
        text = zlib.decompress(rest[1:]) if kind == b"zTXt" else rest
        assert exif_orientation_of(bytes.fromhex("".join(text.decode().split("\n")[3:]))) == orientation

        plain = stored.read_bytes()
        chunk = raw_exif_chunk(text_forms[(orientation - 1) % 4], raw_profile_text("exif", payload))
        target = OUT / f"png_text_o{orientation}.png"
        target.write_bytes(with_chunk(plain, chunk, b"IHDR" if orientation <= 4 else b"IDAT"))
        check_shows(target, colour)


def grey_icc_profile(gamma):
    """A grey ICC profile (D50 white, one gamma curve) built by Little CMS itself."""
    lcms = ctypes.CDLL("liblcms2.so.2")
    lcms.cmsBuildGamma.restype = ctypes.c_void_p
    lcms.cmsBuildGamma.argtypes = [ctypes.c_void_p, ctypes.c_double]
    lcms.cmsD50_xyY.restype = ctypes.c_void_p
    lcms.cmsCreateGrayProfile.restype = ctypes.c_void_p
    lcms.cmsCreateGrayProfile.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
    lcms.cmsSaveProfileToMem.argtypes = [ctypes.c_void_p, ctypes.c_void_p, ctypes.POINTER(ctypes.c_uint32)]
    lcms.cmsCloseProfile.argtypes = [ctypes.c_void_p]
    lcms.cmsFreeToneCurve.argtypes = [ctypes.c_void_p]
    curve = lcms.cmsBuildGamma(None, gamma)
    profile = lcms.cmsCreateGrayProfile(lcms.cmsD50_xyY(), curve)
    size = ctypes.c_uint32(0)
    lcms.cmsSaveProfileToMem(profile, None, ctypes.byref(size))
    data = ctypes.create_string_buffer(size.value)
    lcms.cmsSaveProfileToMem(profile, data, ctypes.byref(size))
    lcms.cmsCloseProfile(profile)
    lcms.cmsFreeToneCurve(curve)
    return data.raw


def make_grey_profiled_jxls(tmp):
    grey = Image.new("L", (16, 4))
    grey.putdata([(x * 17 + y * 5) % 256 for y in range(4) for x in range(16)])
    alpha = Image.new("L", grey.size)
    alpha.putdata([255 if (x + y) % 3 else 60 + x for y in range(4) for x in range(16)])
    srgb = ImageCms.createProfile("sRGB")
    for name, gamma, with_alpha in [("grey_linear", 1.0, False), ("grey_alpha_gamma", 1.8, True)]:
        profile = grey_icc_profile(gamma)
        image = grey.copy()
        if with_alpha:
            image = Image.merge("LA", (grey, alpha))
        source = tmp / "grey.png"
        image.save(source, icc_profile=profile)
        run("cjxl", source, OUT / f"{name}.jxl", "-d", "0")
        converted = ImageCms.profileToProfile(grey, ImageCms.ImageCmsProfile(io.BytesIO(profile)), srgb,
                                              renderingIntent=ImageCms.Intent.PERCEPTUAL, outputMode="RGB")
        if with_alpha:
            converted.putalpha(alpha)
        converted.save(OUT / f"{name}.jxl.ref.png")


def main():
    OUT.mkdir(exist_ok=True)
    for old in OUT.iterdir():
        old.unlink()
    with tempfile.TemporaryDirectory() as work:
        tmp = pathlib.Path(work)
        make_tiffs(tmp)
        make_webp_orientations(tmp)
        make_premultiplied_jxl(tmp)
        make_gifs(tmp)
        make_undeclared_alpha_webp(tmp)
        make_png_exif_forms(tmp)
        make_grey_profiled_jxls(tmp)


if __name__ == "__main__":
    main()
