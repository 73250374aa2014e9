"""Prints the table of bench/peers.sh from its hyperfine and /usr/bin/time results."""
import json
import pathlib
import statistics
import sys

results = pathlib.Path(sys.argv[1])
batch_copies = int(sys.argv[3])
megapixels = {"photo24.jpg": 24.0, "batch": 12.0 * batch_copies}
for name in ("jpg", "png", "tif", "bmp", "tga"):
    megapixels[f"photo12.{name}"] = 12.0


def median_ms(source, case):
    path = results / f"{source}.{case}.json"
    if not path.exists():
        return None
    return statistics.median(json.loads(path.read_text())["results"][0]["times"]) * 1000.0


def rss_mb(source, case):
    path = results / f"{source}.{case}.rss"
    if not path.exists():
        return None
    lines = [line for line in path.read_text().split() if line.strip().isdigit()]
    return int(lines[-1]) / 1024.0 if lines else None


cases = ["plavenor", "plavenor-fast", "floor", "vips1", "vips", "convert", "convert-size", "gm", "pillow"]
print(f"{'source':<13} {'tool':<14} {'ms/file':>9} {'MP/s':>8} {'RSS MB':>8} {'x floor':>8} {'x vips':>7}")
for source in list(megapixels):
    floor = median_ms(source, "floor")
    vips = median_ms(source, "vips")
    for case in cases:
        ms = median_ms(source, case)
        if ms is None:
            continue
        files = batch_copies if source == "batch" else 1
        rss = rss_mb(source, case)
        print(f"{source:<13} {case:<14} {ms / files:9.1f} {megapixels[source] / (ms / 1000.0):8.1f} "
              f"{(f'{rss:8.0f}' if rss else '       -')} "
              f"{(f'{ms / floor:8.2f}' if floor else '       -')} "
              f"{(f'{ms / vips:7.2f}' if vips else '      -')}")
