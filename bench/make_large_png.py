#!/usr/bin/env python3
"""Writes a large 8-bit RGB PNG for bench/large_png.sh: WIDTH HEIGHT PATH.

Each row is a shifted stretch of a short repeating pattern, with the five
filter types in turn, so the data deflates well but the decoder still does
all of its work. The rows are deflated as they are made; nothing of the
picture is held.
"""
import struct
import sys
import zlib


def write_chunk(out, kind, data):
    out.write(struct.pack(">I", len(data)))
    out.write(kind)
    out.write(data)
    out.write(struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))


def main():
    width, height, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    row_bytes = width * 3
    period = bytes((i * 37 + (i // 7) * 11) & 0xFF for i in range(3 * 331))
    stretch = period * (row_bytes // len(period) + 2)
    compressor = zlib.compressobj(1)
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        write_chunk(out, b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
        pending = bytearray()
        for y in range(height):
            shift = (y * 7) % len(period)
            pending += bytes((y % 5,))
            pending += stretch[shift:shift + row_bytes]
            if len(pending) >= 1 << 22:
                data = compressor.compress(bytes(pending))
                pending.clear()
                if data:
                    write_chunk(out, b"IDAT", data)
        write_chunk(out, b"IDAT", compressor.compress(bytes(pending)) + compressor.flush())
        write_chunk(out, b"IEND", b"")


if __name__ == "__main__":
    main()
