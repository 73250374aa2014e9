#!/usr/bin/env bash
# The desktop thumbnailer's time, as a file manager runs it: `plavenor-batch
# --thumbnailer -s 256` on a 12 MP HEIC (with the stored thumbnail phones
# write) and a 24 MP JPEG, beside gdk-pixbuf-thumbnailer on the same JPEG.
# Median of BENCH_RUNS runs (default 9) by hyperfine. A measurement to read,
# not a test: nothing fails on a figure.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-9}

bash tools/install-deps.sh bench
[ -f build/release/build.ninja ] || cmake --preset release
cmake --build --preset release -j "$(nproc)" --target plavenor-batch

batch=$root/build/release/cli/plavenor-batch
work=$root/build/bench-desktop-thumbnailer
mkdir -p "$work"
if [ ! -f "$work/photo24.jpg" ]; then
  python3 bench/make_photo_ppm.py 6000 4000 "$work/photo24.ppm"
  cjpeg -quality 90 -outfile "$work/photo24.jpg" "$work/photo24.ppm"
  python3 bench/make_photo_ppm.py 4032 3024 "$work/photo12.ppm"
  cjpeg -quality 95 -outfile "$work/photo12.jpg" "$work/photo12.ppm"
  heif-enc -q 50 -t 320 -o "$work/photo12.heic" "$work/photo12.jpg" > /dev/null
  rm -f "$work"/*.ppm "$work/photo12.jpg"
fi
ls -l "$work"/photo24.jpg "$work"/photo12.heic

hyperfine --runs "$runs" --warmup 1 --export-json "$work/times.json" \
  -n "plavenor-batch --thumbnailer, 12 MP HEIC" "$batch --thumbnailer -s 256 $work/photo12.heic $work/out.png" \
  -n "plavenor-batch --thumbnailer, 24 MP JPEG" "$batch --thumbnailer -s 256 $work/photo24.jpg $work/out.png" \
  -n "gdk-pixbuf-thumbnailer, 24 MP JPEG" "gdk-pixbuf-thumbnailer -s 256 $work/photo24.jpg $work/out.png" > /dev/null
python3 - "$work/times.json" <<'PY'
import json, sys
for result in json.load(open(sys.argv[1]))["results"]:
    print("%-44s median %7.1f ms  (min %.1f, max %.1f, %d runs)" % (
        result["command"], 1000 * result["median"], 1000 * result["min"], 1000 * result["max"], len(result["times"])))
PY
