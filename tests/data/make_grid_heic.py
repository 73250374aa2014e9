#!/usr/bin/python3
"""Writes a picture as a grid HEIC, the way phones store their photographs.

Debian 12's heif-enc writes one coded picture only, so each tile is coded by
heif-enc on its own and the tiles' coded data is put together here into one
file whose primary item is an image grid:

    /usr/bin/python3 tests/data/make_grid_heic.py --tile 512 -q 90 in.png out.heic

The last column and row of tiles are padded to the full tile size with the
picture's edge pixels; the grid's output size crops them away. `--rotate`
adds a turn (degrees anticlockwise) to the grid item. `--verify` decodes the
result with heif-convert and checks it is exactly the tiles decoded one by
one and put side by side, and prints how close it is to the picture (PSNR).
Needs heif-enc and heif-convert (Debian package libheif-examples) and
Pillow (python3-pil).
"""

import argparse
import math
import pathlib
import struct
import subprocess
import sys
import tempfile

from PIL import Image, ImageChops, ImageStat



def boxes(data, start=0, end=None):
    """(type, payload start, box end) of each box in data[start:end]."""
    end = len(data) if end is None else end
    while start + 8 <= end:
        size, kind = struct.unpack_from(">I4s", data, start)
        header = 8
        if size == 1:
            size = struct.unpack_from(">Q", data, start + 8)[0]
            header = 16
        elif size == 0:
            size = end - start
        if size < header or start + size > end:
            raise ValueError(f"box {kind!r} at {start} runs past its parent")
        yield kind, start + header, start + size
        start += size


def child(data, parent, kind):
    """The first box of `kind` inside the container box `parent`."""
    name, payload, end = parent
    # meta is a full box: its version and flags come before its children.
    for found in boxes(data, payload + (4 if name == b"meta" else 0), end):
        if found[0] == kind:
            return found
    raise ValueError(f"no {kind.decode()} box in {parent[0].decode()}")


def read_sized(data, offset, size):
    if size == 0:
        return 0, offset
    return int.from_bytes(data[offset:offset + size], "big"), offset + size


class CodedTile:
    """What a single-picture HEIC from heif-enc holds for its primary item:
    its properties' boxes by type and its coded data."""

    def __init__(self, data):
        top = {kind: (kind, payload, end) for kind, payload, end in boxes(data)}
        meta = top[b"meta"]
        primary = struct.unpack_from(">H", data, child(data, meta, b"pitm")[1] + 4)[0]
        self.properties = self._properties(data, child(data, meta, b"iprp"), primary)
        self.coded = self._coded_data(data, child(data, meta, b"iloc"), primary)

    @staticmethod
    def _properties(data, iprp, item):
        ipco = child(data, iprp, b"ipco")
        listed = [data[payload - 8:end] for _, payload, end in boxes(data, ipco[1], ipco[2])]
        _, payload, _ = child(data, iprp, b"ipma")
        version, flags = data[payload], int.from_bytes(data[payload + 1:payload + 4], "big")
        offset = payload + 4
        count = struct.unpack_from(">I", data, offset)[0]
        offset += 4
        found = {}
        for _ in range(count):
            item_id, offset = read_sized(data, offset, 4 if version >= 1 else 2)
            associations = data[offset]
            offset += 1
            for _ in range(associations):
                wide = flags & 1
                entry, offset = read_sized(data, offset, 2 if wide else 1)
                index = entry & (0x7FFF if wide else 0x7F)
                if item_id == item and index > 0:
                    box = listed[index - 1]
                    found[box[4:8]] = box
        return found

    @staticmethod
    def _coded_data(data, iloc, item):
        _, payload, _ = iloc
        version = data[payload]
        offset = payload + 4
        offset_size, length_size = data[offset] >> 4, data[offset] & 15
        base_offset_size, index_size = data[offset + 1] >> 4, (data[offset + 1] & 15) if version >= 1 else 0
        offset += 2
        count, offset = read_sized(data, offset, 4 if version == 2 else 2)
        for _ in range(count):
            item_id, offset = read_sized(data, offset, 4 if version == 2 else 2)
            method = 0
            if version >= 1:
                method = struct.unpack_from(">H", data, offset)[0] & 15
                offset += 2
            offset += 2  # data reference index
            base, offset = read_sized(data, offset, base_offset_size)
            extents, offset = read_sized(data, offset, 2)
            pieces = []
            for _ in range(extents):
                _, offset = read_sized(data, offset, index_size)
                start, offset = read_sized(data, offset, offset_size)
                length, offset = read_sized(data, offset, length_size)
                pieces.append(data[base + start:base + start + length])
            if item_id == item:
                if method != 0:
                    raise ValueError("tile data is not stored in the file's media data")
                return b"".join(pieces)
        raise ValueError(f"no location for item {item}")


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", version << 24 | flags) + payload)


def infe(item_id, item_type, hidden):
    return full_box(b"infe", 2, 1 if hidden else 0, struct.pack(">HH4s", item_id, 0, item_type) + b"\0")


def ispe(width, height):
    return full_box(b"ispe", 0, 0, struct.pack(">II", width, height))


def grid_descriptor(rows, columns, width, height):
    wide = width > 0xFFFF or height > 0xFFFF
    return struct.pack(">BBBB", 0, 1 if wide else 0, rows - 1, columns - 1) + struct.pack(
        ">II" if wide else ">HH", width, height)


def assemble(tiles, rows, columns, tile_size, width, height, rotation):
    """One grid HEIC of `tiles` (CodedTile, raster order) cropped to width x height."""
    grid_id = 1
    tile_ids = list(range(2, 2 + len(tiles)))

    # Properties: shared where the bytes are the same.
    properties = []

    def property_index(content):
        if content not in properties:
            properties.append(content)
        return properties.index(content) + 1

    # Colour and depth descriptions go on the grid too, where readers look.
    described = [tiles[0].properties[k] for k in (b"colr", b"pixi") if k in tiles[0].properties]
    grid_properties = [(property_index(ispe(width, height)), False)]
    grid_properties += [(property_index(p), p[4:8] == b"colr") for p in described]
    if rotation:
        grid_properties.append((property_index(box(b"irot", bytes([rotation // 90]))), True))
    tile_ispe = property_index(ispe(tile_size, tile_size))
    tile_properties = []
    for tile in tiles:
        listed = [(property_index(tile.properties[b"hvcC"]), True), (tile_ispe, False)]
        listed += [(property_index(tile.properties[k]), k == b"colr") for k in (b"colr", b"pixi")
                   if k in tile.properties]
        tile_properties.append(listed)

    wide = len(properties) > 127
    ipma = struct.pack(">I", 1 + len(tiles))
    for item_id, listed in zip([grid_id] + tile_ids, [grid_properties] + tile_properties):
        ipma += struct.pack(">HB", item_id, len(listed))
        for index, essential in listed:
            ipma += struct.pack(">H", index | (0x8000 if essential else 0)) if wide else bytes(
                [index | (0x80 if essential else 0)])
    iprp = box(b"iprp", box(b"ipco", b"".join(properties)) + full_box(b"ipma", 0, 1 if wide else 0, ipma))

    descriptor = grid_descriptor(rows, columns, width, height)
    iinf = full_box(b"iinf", 0, 0, struct.pack(">H", 1 + len(tiles)) + infe(grid_id, b"grid", False) + b"".join(
        infe(i, b"hvc1", True) for i in tile_ids))
    iref = full_box(b"iref", 0, 0, box(b"dimg", struct.pack(">HH", grid_id, len(tiles)) + b"".join(
        struct.pack(">H", i) for i in tile_ids)))

    def iloc(mdat_payload):
        # Offsets and lengths of 4 bytes, no base offset; the grid's
        # descriptor is in idat (construction method 1), the tiles in mdat.
        entries = struct.pack(">HHHHII", grid_id, 1, 0, 1, 0, len(descriptor))
        offset = mdat_payload
        for item_id, tile in zip(tile_ids, tiles):
            entries += struct.pack(">HHHHII", item_id, 0, 0, 1, offset, len(tile.coded))
            offset += len(tile.coded)
        return full_box(b"iloc", 1, 0, bytes([0x44, 0x00]) + struct.pack(">H", 1 + len(tiles)) + entries)

    ftyp = box(b"ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heic")

    def meta(mdat_payload):
        return full_box(b"meta", 0, 0, full_box(b"hdlr", 0, 0, struct.pack(">I4s12x", 0, b"pict") + b"\0") +
                        full_box(b"pitm", 0, 0, struct.pack(">H", grid_id)) + iinf + iref + iprp +
                        iloc(mdat_payload) + box(b"idat", descriptor))

    # The location table's size does not depend on the offsets it holds.
    mdat_payload = len(ftyp) + len(meta(0)) + 8
    return ftyp + meta(mdat_payload) + box(b"mdat", b"".join(tile.coded for tile in tiles))


def tile_pictures(picture, tile_size):
    """The picture cut into tiles in raster order, the last column and row
    padded with the edge pixels; with the number of rows and columns."""
    width, height = picture.size
    columns, rows = math.ceil(width / tile_size), math.ceil(height / tile_size)
    padded = Image.new("RGB", (columns * tile_size, rows * tile_size))
    padded.paste(picture, (0, 0))
    if columns * tile_size > width:
        edge = picture.crop((width - 1, 0, width, height)).resize((columns * tile_size - width, height), Image.NEAREST)
        padded.paste(edge, (width, 0))
    if rows * tile_size > height:
        edge = padded.crop((0, height - 1, columns * tile_size, height))
        padded.paste(edge.resize((columns * tile_size, rows * tile_size - height), Image.NEAREST), (0, height))
    tiles = [padded.crop((c * tile_size, r * tile_size, (c + 1) * tile_size, (r + 1) * tile_size))
             for r in range(rows) for c in range(columns)]
    return tiles, rows, columns


def run(*command):
    subprocess.run([str(c) for c in command], check=True, stdout=subprocess.DEVNULL)


def psnr(a, b):
    rms = ImageStat.Stat(ImageChops.difference(a, b)).rms
    mean_square = sum(r * r for r in rms) / len(rms)
    return math.inf if mean_square == 0 else 10 * math.log10(255 * 255 / mean_square)


def verify(output, tile_files, rows, columns, tile_size, picture, rotation, work):
    """The grid as heif-convert decodes it against the tiles decoded alone."""
    decoded_path = work / "grid.png"
    run("heif-convert", output, decoded_path)
    decoded = Image.open(decoded_path).convert("RGB")
    stitched = Image.new("RGB", (columns * tile_size, rows * tile_size))
    for index, tile_file in enumerate(tile_files):
        tile_png = work / f"decoded{index}.png"
        run("heif-convert", tile_file, tile_png)
        stitched.paste(Image.open(tile_png).convert("RGB"), ((index % columns) * tile_size, (index // columns) * tile_size))
    stitched = stitched.crop((0, 0) + picture.size)
    if rotation:
        stitched = stitched.rotate(rotation, expand=True)
        picture = picture.rotate(rotation, expand=True)
    if decoded.size != stitched.size or ImageChops.difference(decoded, stitched).getbbox() is not None:
        sys.exit(f"{output}: the grid does not decode to its tiles side by side")
    print(f"{output}: {decoded.size[0]} x {decoded.size[1]}, {rows} x {columns} tiles, "
          f"same as the tiles decoded alone, PSNR {psnr(decoded, picture):.2f} dB against the picture")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--tile", type=int, default=512, help="tile side in pixels (default 512)")
    parser.add_argument("-q", "--quality", type=int, default=90, help="heif-enc quality (default 90)")
    parser.add_argument("--rotate", type=int, default=0, choices=(0, 90, 180, 270),
                        help="turn stored with the grid, degrees anticlockwise")
    parser.add_argument("--verify", action="store_true", help="decode the result and compare it with the tiles")
    parser.add_argument("picture", type=pathlib.Path)
    parser.add_argument("output", type=pathlib.Path)
    args = parser.parse_args()
    if args.tile < 8 or args.tile % 2:
        parser.error("--tile must be an even number of at least 8")

    picture = Image.open(args.picture).convert("RGB")
    tiles, rows, columns = tile_pictures(picture, args.tile)
    if rows > 256 or columns > 256:
        parser.error("a grid has at most 256 rows and 256 columns of tiles")
    with tempfile.TemporaryDirectory() as directory:
        work = pathlib.Path(directory)
        tile_files = []
        for index, tile in enumerate(tiles):
            tile.save(work / f"tile{index}.png")
            tile_files.append(work / f"tile{index}.heic")
            run("heif-enc", "-q", args.quality, work / f"tile{index}.png", "-o", tile_files[-1])
        coded = [CodedTile(path.read_bytes()) for path in tile_files]
        args.output.write_bytes(assemble(coded, rows, columns, args.tile, picture.size[0], picture.size[1],
                                         args.rotate))
        if args.verify:
            verify(args.output, tile_files, rows, columns, args.tile, picture, args.rotate, work)


if __name__ == "__main__":
    main()
