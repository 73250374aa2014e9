#!/usr/bin/env python3
"""Writes a photo-sized binary PPM for bench/desktop_thumbnailer.sh: WIDTH HEIGHT PATH.

Smooth colour gradients with a fine grain, so an encoder gives a file of a
camera's size and a decoder has a camera file's entropy to work through.
A handful of grain rows are made once; each picture row is one of them
lit by its own lookup table, so the whole runs at bytes.translate's speed.
"""
import random
import sys


def main():
    width, height, path = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
    grain = random.Random(27)
    rows = []
    for _ in range(17):
        row = bytearray(width * 3)
        for x in range(width):
            base = 40 + 150 * x // width
            row[3 * x] = min(255, base + grain.randrange(24))
            row[3 * x + 1] = min(255, 200 - base // 2 + grain.randrange(24))
            row[3 * x + 2] = min(255, 60 + (x * 7 // width) * 20 + grain.randrange(24))
        rows.append(bytes(row))
    with open(path, "wb") as out:
        out.write(b"P6\n%d %d\n255\n" % (width, height))
        for y in range(height):
            light = 0.45 + 0.55 * y / height
            table = bytes(min(255, int(v * light)) for v in range(256))
            out.write(rows[y % len(rows)].translate(table))


if __name__ == "__main__":
    main()
