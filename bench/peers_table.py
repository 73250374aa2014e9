"""Prints the tables of bench/peers.sh from its hyperfine and /usr/bin/time results."""
import json
import pathlib
import statistics
import sys

results = pathlib.Path(sys.argv[1])
batch_copies = int(sys.argv[2])
sources = (["photo24.jpg"] + [f"photo12.{ext}" for ext in ("jpg", "png", "tif", "bmp", "tga", "webp", "gif", "heic")] +
           ["grid12.heic"] + [f"photo12.{ext}" for ext in ("avif", "jxl")])


def megapixels(source):
    return 24.0 if source.startswith("photo24") else 12.0


def median_ms(tag, case):
    path = results / f"{tag}.{case}.json"
    if not path.exists():
        return None
    return statistics.median(json.loads(path.read_text())["results"][0]["times"]) * 1000.0


def rss_mb(tag, case):
    path = results / f"{tag}.{case}.rss"
    if not path.exists():
        return None
    lines = [line for line in path.read_text().split() if line.strip().isdigit()]
    return int(lines[-1]) / 1024.0 if lines else None


def ratio(value, reference, width):
    return f"{value / reference:{width}.2f}" if value and reference else " " * (width - 1) + "-"


print("One file at a time (plavenor --jobs 1, vips1 = VIPS_CONCURRENCY=1)")
print(f"{'source':<12} {'tool':<14} {'ms/file':>8} {'MP/s':>7} {'RSS MB':>7} {'x floor':>8} {'x vips1':>8} {'x pillow':>9}")
for source in sources:
    floor = median_ms(source, "floor")
    vips1 = median_ms(source, "vips1")
    pillow = median_ms(source, "pillow")
    for case in ["plavenor", "plavenor-classic", "plavenor-fast", "plavenor-fast-classic", "floor", "vips1", "convert",
                 "convert-size", "gm", "pillow"]:
        ms = median_ms(source, case)
        if ms is None:
            continue
        rss = rss_mb(source, case)
        print(f"{source:<12} {case:<14} {ms:8.1f} {megapixels(source) / (ms / 1000.0):7.1f} "
              f"{(f'{rss:7.0f}' if rss else '      -')} {ratio(ms, floor, 8)} {ratio(ms, vips1, 8)} {ratio(ms, pillow, 9)}")

print()
print("The default (linear-light) resampler against --resampler classic, the default before it")
print(f"{'source':<12} {'mode':<8} {'default ms':>10} {'classic ms':>10} {'ratio':>6}")
for source in sources:
    for mode, default_case, classic_case in (("exact", "plavenor", "plavenor-classic"),
                                             ("--fast", "plavenor-fast", "plavenor-fast-classic")):
        default_ms = median_ms(source, default_case)
        classic_ms = median_ms(source, classic_case)
        if default_ms and classic_ms:
            print(f"{source:<12} {mode:<8} {default_ms:10.1f} {classic_ms:10.1f} {ratio(default_ms, classic_ms, 6)}")

print()
print("Camera RAW, 24 MP DNG with a full-size JPEG preview (floor = dcraw_emu -h on one thread,")
print("preview floor = exiftool -b -PreviewImage | djpeg -scale 1/8)")
print(f"{'tool':<14} {'ms/file':>8} {'RSS MB':>7} {'x floor':>8} {'x preview floor':>16}")
floor = median_ms("photo24.dng", "floor")
preview_floor = median_ms("photo24.dng", "preview-floor")
for case in ["plavenor", "plavenor-fast", "floor", "preview-floor"]:
    ms = median_ms("photo24.dng", case)
    if ms is None:
        continue
    rss = rss_mb("photo24.dng", case)
    print(f"{case:<14} {ms:8.1f} {(f'{rss:7.0f}' if rss else '      -')} {ratio(ms, floor, 8)} {ratio(ms, preview_floor, 16)}")

print()
print("PNG writing at kept size (12 MP BMP in, PNG out; plavenor --jobs 1, Pillow's default save)")
print(f"{'source':<12} {'tool':<14} {'ms/file':>8} {'RSS MB':>7} {'PNG MB':>7} {'x pillow':>9}")
for source in ("wall12.bmp", "photo12.bmp"):
    tag = f"png-write.{source}"
    pillow = median_ms(tag, "pillow")
    for case in ("plavenor", "pillow"):
        ms = median_ms(tag, case)
        if ms is None:
            continue
        rss = rss_mb(tag, case)
        size_path = results / f"{tag}.{case}.bytes"
        size = int(size_path.read_text().split()[0]) / 1e6 if size_path.exists() else None
        print(f"{source:<12} {case:<14} {ms:8.1f} {(f'{rss:7.0f}' if rss else '      -')} "
              f"{(f'{size:7.2f}' if size else '      -')} {ratio(ms, pillow, 9)}")

print()
print("Three sizes (160, 640, 1600 wide) as WebP and JPEG from a 12 MP photo, one thread each")
print(f"{'source':<12} {'runs':<34} {'ms':>8} {'RSS MB':>7} {'x largest':>10} {'x vips':>7}")
labels = {
    "plavenor-one": "plavenor, one run",
    "plavenor-largest": "plavenor, 1600 alone",
    "plavenor-singles": "plavenor, one run per size",
    "vips1-each": "vipsthumbnail, per size and format",
}
for source in ("photo12.jpg", "photo12.png"):
    tag = f"sizes.{source}"
    largest = median_ms(tag, "plavenor-largest")
    vips = median_ms(tag, "vips1-each")
    for case, label in labels.items():
        ms = median_ms(tag, case)
        if ms is None:
            continue
        rss = rss_mb(tag, case)
        print(f"{source:<12} {label:<34} {ms:8.1f} {(f'{rss:7.0f}' if rss else '      -')} "
              f"{ratio(ms, largest, 10)} {ratio(ms, vips, 7)}")

print()
print(f"Batches of {batch_copies} 12 MP files (plavenor default jobs, vips default concurrency, two Pillow processes)")
print(f"{'batch':<10} {'tool':<14} {'files/s':>8} {'RSS MB':>7} {'x vips':>7} {'x pillow2':>10}")
for ext in ("jpg", "png", "tif", "bmp", "tga", "webp"):
    tag = f"batch.{ext}"
    vips = median_ms(tag, "vips")
    pillow2 = median_ms(tag, "pillow2")
    for case in ["plavenor", "plavenor-fast", "vips", "pillow2"]:
        ms = median_ms(tag, case)
        if ms is None:
            continue
        rss = rss_mb(tag, case)
        # Ratios of files per second: above 1 is faster than the peer.
        print(f"{ext:<10} {case:<14} {batch_copies / (ms / 1000.0):8.2f} {(f'{rss:7.0f}' if rss else '      -')} "
              f"{ratio(vips, ms, 7)} {ratio(pillow2, ms, 10)}")
