#!/usr/bin/env bash
# `make bench-peers`: times plavenor-batch against the tools a user would pick
# instead, on a generated corpus, and prints one table. Each case makes a
# 100x75 fit thumbnail as JPG quality 75.
#  - one file at a time: plavenor with --jobs 1 (and --resampler classic for
#    JPEG, PNG and TIFF; a grid HEIC's tiles are decoded on every core), each
#    peer on one thread where it has a setting for it, and the format's
#    decode floor;
#  - a batch of 12 MP files of each format: plavenor with its default jobs,
#    vipsthumbnail at its default concurrency, and two Pillow processes;
#  - three sizes (160, 640 and 1600 wide) as WebP and JPEG from one 12 MP
#    JPEG and PNG: one run, the largest size alone, three single-size runs,
#    and vipsthumbnail once per size and format;
#  - a 24 MP camera RAW (DNG) file with a full-size JPEG preview: plavenor
#    and --fast against LibRaw's own half-size decode (dcraw_emu -h) and
#    against taking the preview out and decoding it at 1/8 (exiftool, djpeg).
#   BENCH_RUNS   timed runs per case (default 5; the median is reported)
#   BENCH_BATCH  copies of each 12 MP file in a throughput batch (default 8)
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
[ -f "$corpus/photo12.webp" ] || cwebp -quiet -q 90 "$corpus/photo12.png" -o "$corpus/photo12.webp"
[ -f "$corpus/photo24.dng" ] || /usr/bin/python3 tests/data/make_raw_fixtures.py --from "$corpus/base24.ppm" "$corpus/photo24.dng"
[ -f "$corpus/photo12.gif" ] || convert "$corpus/base12.ppm" "$corpus/photo12.gif"
# HEIC and AVIF as heif-enc writes them: one coded picture. Phones write a
# grid of tiles instead, which Debian's tools cannot: grid12.heic is the same
# photo as tiles of 512 x 512, each coded by heif-enc and put together by the
# project's own script.
[ -f "$corpus/photo12.heic" ] || heif-enc -q 90 -o "$corpus/photo12.heic" "$corpus/photo12.png" > /dev/null
[ -f "$corpus/grid12.heic" ] || /usr/bin/python3 tests/data/make_grid_heic.py --tile 512 -q 90 \
  "$corpus/photo12.png" "$corpus/grid12.heic"
[ -f "$corpus/photo12.avif" ] || heif-enc -A -q 80 -o "$corpus/photo12.avif" "$corpus/photo12.png" > /dev/null
[ -f "$corpus/photo12.jxl" ] || cjxl --quiet -q 90 "$corpus/photo12.png" "$corpus/photo12.jxl" 2> /dev/null
# A real photograph (a Debian wallpaper) brought to 12 MP, with light grain
# for the sensor noise the enlargement smooths away.
wallpaper=/usr/share/wallpapers/FallenLeaf/contents/images/2560x1600.jpg
[ -f "$corpus/wall12.bmp" ] || convert "$wallpaper" -resize 4000x3000^ -gravity center -extent 4000x3000 \
  -attenuate 0.05 +noise Gaussian -depth 8 "$corpus/wall12.bmp"

out=$work/out
# Pillow's thumbnail of each file named after the output folder.
pillow=$work/pillow_thumbnail.py
cat > "$pillow" <<'PY'
import os
import sys
from PIL import Image
for source in sys.argv[2:]:
    image = Image.open(source)
    image.draft("RGB", (200, 150))
    image.thumbnail((100, 75))
    image.convert("RGB").save(os.path.join(sys.argv[1], os.path.basename(source) + ".jpg"), quality=75)
PY

# case name, command; results go to $results/<tag>.<case>.json and .rss
run_case() {
  local tag=$1 name=$2 command=$3
  hyperfine --style none --warmup 1 --runs "$runs" --prepare "rm -rf '$out' && mkdir -p '$out'" \
    --export-json "$results/$tag.$name.json" "$command" > /dev/null
  rm -rf "$out" && mkdir -p "$out"
  /usr/bin/time -f %M -o "$results/$tag.$name.rss" bash -c "$command" > /dev/null
}

for source in "$corpus"/photo24.jpg "$corpus"/photo12.{jpg,png,tif,bmp,tga,webp,gif,heic} "$corpus"/grid12.heic \
  "$corpus"/photo12.{avif,jxl}; do
  ext=${source##*.}
  tag=$(basename "$source")
  echo "== $tag" >&2
  run_case "$tag" plavenor "'$batch' --quiet --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'"
  # The original resampler, the default before the linear-light one.
  case $ext in
    jpg|png|tif)
      run_case "$tag" plavenor-classic "'$batch' --quiet --resampler classic --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'" ;;
  esac
  case $ext in
    jpg)
      run_case "$tag" plavenor-fast "'$batch' --quiet --fast --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'"
      run_case "$tag" plavenor-fast-classic "'$batch' --quiet --fast --resampler classic --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'"
      run_case "$tag" floor "djpeg -dct float -outfile /dev/null '$source'"
      run_case "$tag" convert-size "convert -define jpeg:size=200x150 '$source' -thumbnail 100x75 -quality 75 '$out/t.jpg'" ;;
    webp)
      run_case "$tag" plavenor-fast "'$batch' --quiet --fast --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'"
      run_case "$tag" floor "dwebp -quiet '$source' -ppm -o /dev/null" ;;
    png) run_case "$tag" floor "'$inflateFloor' '$source'" ;;
    tif) run_case "$tag" floor "tiffcp -c none '$source' '$out/t.tif'" ;;
    heic|avif) run_case "$tag" floor "heif-convert '$source' '$out/t.y4m' > /dev/null" ;;
    jxl) run_case "$tag" floor "djxl --quiet '$source' '$out/t.ppm' 2> /dev/null" ;;
    *) run_case "$tag" floor "cat '$source' > /dev/null" ;;
  esac
  run_case "$tag" vips1 "VIPS_CONCURRENCY=1 vipsthumbnail '$source' --size 100x75 -o '$out/%s.jpg[Q=75]'"
  # Debian 12's ImageMagick has no JPEG XL delegate.
  [ "$ext" = jxl ] || run_case "$tag" convert "convert '$source' -thumbnail 100x75 -quality 75 '$out/t.jpg'"
  run_case "$tag" gm "gm convert '$source' -thumbnail 100x75 -quality 75 '$out/t.jpg'"
  # Debian 12's Pillow has no HEIF, AVIF or JPEG XL plugin.
  case $ext in
    heic|avif|jxl) ;;
    *) run_case "$tag" pillow "/usr/bin/python3 '$pillow' '$out' '$source'" ;;
  esac
done

# Camera RAW: the default mode develops the sensor data at half size (the
# thumbnail is far below half), --fast decodes the embedded preview. LibRaw
# runs on one OpenMP thread in plavenor; dcraw_emu is given the same.
source=$corpus/photo24.dng
tag=$(basename "$source")
echo "== $tag" >&2
run_case "$tag" plavenor "'$batch' --quiet --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'"
run_case "$tag" plavenor-fast "'$batch' --quiet --fast --jobs 1 -C '$out' --format jpg --quality 75 --fit '$source'"
run_case "$tag" floor "OMP_NUM_THREADS=1 dcraw_emu -h -Z - '$source' > /dev/null"
run_case "$tag" preview-floor "exiftool -b -PreviewImage '$source' | djpeg -scale 1/8 > /dev/null"
# PNG writing at kept size: the same photo saved as PNG, against Pillow's
# default save. The written sizes go next to the timings.
pillowPng=$work/pillow_png.py
cat > "$pillowPng" <<'PY'
import os
import sys
from PIL import Image
Image.open(sys.argv[2]).save(os.path.join(sys.argv[1], "pillow.png"))
PY
for source in "$corpus"/wall12.bmp "$corpus"/photo12.bmp; do
  tag=png-write.$(basename "$source")
  echo "== $tag" >&2
  run_case "$tag" plavenor "'$batch' --quiet --jobs 1 -C '$out' --format png --keep-size '$source'"
  stat -c %s "$out"/*.png > "$results/$tag.plavenor.bytes"
  run_case "$tag" pillow "/usr/bin/python3 '$pillowPng' '$out' '$source'"
  stat -c %s "$out/pillow.png" > "$results/$tag.pillow.bytes"
done

# Web outputs: three sizes in two formats from one 12 MP photo. One run
# reads the photo once; the single-size runs and vipsthumbnail (one format a
# run) read it for each.
sizes=(160x120 640x480 1600x1200)
for source in "$corpus"/photo12.jpg "$corpus"/photo12.png; do
  tag=sizes.$(basename "$source")
  echo "== $tag" >&2
  run_case "$tag" plavenor-one "'$batch' --quiet --jobs 1 -C '$out' --format webp,jpg --quality 75 --fit --size $(IFS=,; echo "${sizes[*]}") '$source'"
  singles=()
  vips=()
  for size in "${sizes[@]}"; do
    singles+=("'$batch' --quiet --jobs 1 -C '$out' --format webp,jpg --quality 75 --fit --size $size --name %s-$size '$source'")
    for format in webp jpg; do
      vips+=("VIPS_CONCURRENCY=1 vipsthumbnail '$source' --size $size -o '$out/%s-$size.$format[Q=75]'")
    done
  done
  run_case "$tag" plavenor-largest "${singles[2]}"
  run_case "$tag" plavenor-singles "${singles[0]} && ${singles[1]} && ${singles[2]}"
  run_case "$tag" vips1-each "$(printf '%s && ' "${vips[@]}") true"
done

# Throughput: a batch of copies of each 12 MP file, every core in use.
for ext in jpg png tif bmp tga webp; do
  batchDir=$work/batch-$ext
  mkdir -p "$batchDir"
  for i in $(seq 1 "$batchCopies"); do cp -n "$corpus/photo12.$ext" "$batchDir/photo$i.$ext"; done
  tag=batch.$ext
  echo "== $tag of $batchCopies" >&2
  run_case "$tag" plavenor "'$batch' --quiet -C '$out' --format jpg --quality 75 --fit '$batchDir'/*.$ext"
  if [ "$ext" = jpg ] || [ "$ext" = webp ]; then
    run_case "$tag" plavenor-fast "'$batch' --quiet --fast -C '$out' --format jpg --quality 75 --fit '$batchDir'/*.$ext"
  fi
  run_case "$tag" vips "vipsthumbnail '$batchDir'/*.$ext --size 100x75 -o '$out/%s.jpg[Q=75]'"
  run_case "$tag" pillow2 "ls '$batchDir'/*.$ext | xargs -P 2 -n $(((batchCopies + 1) / 2)) /usr/bin/python3 '$pillow' '$out'"
done

python3 bench/peers_table.py "$results" "$batchCopies"
