#!/usr/bin/env bash
# `make bench-peers`: times plavenor-batch against the tools a user would pick
# instead, on a generated corpus, and prints one table. Each case makes a
# 100x75 fit thumbnail as JPG quality 75 from one source file.
#   BENCH_RUNS   timed runs per case (default 5; the median is reported)
#   BENCH_BATCH  copies of the 12 MP JPEG in the throughput batch (default 8)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
runs=${BENCH_RUNS:-5}
batchCopies=${BENCH_BATCH:-8}

bash tools/install-deps.sh peers
[ -f build/release/build.ninja ] || cmake --preset release
cmake --build --preset release -j "$(nproc)" --target plavenor-batch png_inflate_floor

batch=$root/build/release/cli/plavenor-batch
inflateFloor=$root/build/release/bench/png_inflate_floor
work=$root/build/bench-peers
corpus=$work/corpus
results=$work/results
mkdir -p "$corpus" "$results"

# A deterministic photo-like corpus: plasma fractal, softened, with grain.
make_base() { # size name
  [ -f "$corpus/$2.ppm" ] || convert -size "$1" -seed 4242 plasma:fractal -depth 8 -blur 0x2 \
    -attenuate 0.25 +noise Gaussian -depth 8 "$corpus/$2.ppm"
}
make_base 6000x4000 base24
make_base 4000x3000 base12
[ -f "$corpus/photo24.jpg" ] || convert "$corpus/base24.ppm" -quality 90 -sampling-factor 4:2:0 "$corpus/photo24.jpg"
[ -f "$corpus/photo12.jpg" ] || convert "$corpus/base12.ppm" -quality 90 -sampling-factor 4:2:0 "$corpus/photo12.jpg"
[ -f "$corpus/photo12.png" ] || convert "$corpus/base12.ppm" "$corpus/photo12.png"
[ -f "$corpus/photo12.tif" ] || convert "$corpus/base12.ppm" -compress zip "$corpus/photo12.tif"
[ -f "$corpus/photo12.bmp" ] || convert "$corpus/base12.ppm" "$corpus/photo12.bmp"
[ -f "$corpus/photo12.tga" ] || convert "$corpus/base12.ppm" "$corpus/photo12.tga"

out=$work/out
pillow='import sys
from PIL import Image
image = Image.open(sys.argv[1])
image.draft("RGB", (200, 150))
image.thumbnail((100, 75))
image.convert("RGB").save(sys.argv[2], quality=75)'

# case name, pixels (MP), command; results go to $results/<source>.<case>.json and .rss
run_case() {
  local source=$1 name=$2 command=$3
  local tag
  tag=$(basename "$source")
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -rf '$out' && mkdir -p '$out'" \
    --export-json "$results/$tag.$name.json" "$command" > /dev/null
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -f %M -o "$results/$tag.$name.rss" bash -c "$command" > /dev/null
}

for source in "$corpus"/photo24.jpg "$corpus"/photo12.{jpg,png,tif,bmp,tga}; do
  ext=${source##*.}
  echo "== $(basename "$source")" >&2
  run_case "$source" plavenor "'$batch' --quiet --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'"
  if [ "$ext" = jpg ]; then
    run_case "$source" plavenor-fast "'$batch' --quiet --fast --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'"
    run_case "$source" floor "djpeg -dct float -outfile /dev/null '$source'"
    run_case "$source" convert-size "convert -define jpeg:size=200x150 '$source' -thumbnail 100x75 -quality 75 '$out/t.jpg'"
  elif [ "$ext" = png ]; then
    run_case "$source" floor "'$inflateFloor' '$source'"
  fi
  run_case "$source" vips1 "VIPS_CONCURRENCY=1 vipsthumbnail '$source' --size 100x75 -o '$out/%s.jpg[Q=75]'"
  run_case "$source" vips "vipsthumbnail '$source' --size 100x75 -o '$out/%s.jpg[Q=75]'"
  run_case "$source" convert "convert '$source' -thumbnail 100x75 -quality 75 '$out/t.jpg'"
  run_case "$source" gm "gm convert '$source' -thumbnail 100x75 -quality 75 '$out/t.jpg'"
  run_case "$source" pillow "/usr/bin/python3 -c '$pillow' '$source' '$out/t.jpg'"
done

# Throughput: the same batch of 12 MP JPEGs, all cores.
batchDir=$work/batch
mkdir -p "$batchDir"
for i in $(seq 1 "$batchCopies"); do cp -n "$corpus/photo12.jpg" "$batchDir/photo$i.jpg"; done
echo "== batch of $batchCopies" >&2
run_case batch plavenor-fast "'$batch' --quiet --fast -C '$out' --format jpg --quality 75 --fit '$batchDir'/*.jpg"
run_case batch plavenor "'$batch' --quiet -C '$out' --format jpg --quality 75 --fit '$batchDir'/*.jpg"
run_case batch vips "vipsthumbnail '$batchDir'/*.jpg --size 100x75 -o '$out/%s.jpg[Q=75]'"

python3 bench/peers_table.py "$results" "$corpus" "$batchCopies"
