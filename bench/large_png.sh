#!/usr/bin/env bash
# `make bench-large-png`: the peak memory (max RSS) of plavenor-batch making
# a 100x75 fit thumbnail of large generated PNGs, one file at a time: a
# 16000 x 16000 picture under the default pixel bound, and a 30000 x 30000
# one with --max-pixels 1000000000. vipsthumbnail's figures stand beside
# when it is installed (tools/install-deps.sh peers). A measurement to read,
# not a test: nothing fails on a figure.
#   LARGE_PNG_SIDES   picture sides to measure (default "16000 30000")
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sides=${LARGE_PNG_SIDES:-16000 30000}

bash tools/install-deps.sh bench
[ -f build/release/build.ninja ] || cmake --preset release
cmake --build --preset release -j "$(nproc)" --target plavenor-batch

batch=$root/build/release/cli/plavenor-batch
work=$root/build/bench-large-png
mkdir -p "$work/out"

# label, command...: one line of the table.
measure() {
  local label=$1
  shift
  rm -f "$work"/out/*
  /usr/bin/time -f '%M %e' -o "$work/time" "$@" > /dev/null
  read -r kilobytes seconds < "$work/time"
  printf '%-18s %-14s %8d %8.1f\n' "$picture" "$label" $((kilobytes / 1024)) "$seconds"
}

printf '%-18s %-14s %8s %8s\n' picture tool 'peak MB' seconds
for side in $sides; do
  png=$work/rgb-$side.png
  [ -f "$png" ] || python3 bench/make_large_png.py "$side" "$side" "$png"
  picture="${side}x$side RGB"
  bound=()
  [ $((side * side)) -le 268435456 ] || bound=(--max-pixels 1000000000)
  measure plavenor-batch "$batch" --quiet --jobs 1 "${bound[@]}" -C "$work/out" --format jpg --quality 75 --fit "$png"
  if command -v vipsthumbnail > /dev/null; then
    measure vipsthumbnail env VIPS_CONCURRENCY=1 vipsthumbnail "$png" --size 100x75 -o "$work/out/%s.jpg[Q=75]"
  fi
done
