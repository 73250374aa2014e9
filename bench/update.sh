#!/usr/bin/env bash
# `make bench-update`: what a second `plavenor-batch --update` over an
# unchanged library costs, against listing that library. It makes a tree of
# small BMP sources (100,000 by default, 1,000 a folder), times a first
# --update run that converts them all, then a second one with nothing
# changed, and `find TREE -type f -printf '%s %T@\n'` over the same tree
# (warm cache for both). The target is a second run within 3x the listing.
# A measurement to read: nothing fails on a figure.
#   UPDATE_SOURCES   number of sources (default 100000)
#   UPDATE_RUNS      timed second runs and listings; the best is reported (default 3)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
sources=${UPDATE_SOURCES:-100000}
runs=${UPDATE_RUNS:-3}

bash tools/install-deps.sh bench
[ -f build/release/build.ninja ] || cmake --preset release
cmake --build --preset release -j "$(nproc)" --target plavenor-batch

batch=$root/build/release/cli/plavenor-batch
work=$root/build/bench-update
rm -rf "$work"
mkdir -p "$work"

# Sources: 8 x 6 BMPs, each with pixels of its own, written in one process.
python3 - "$work/tree" "$sources" <<'PY'
import os, struct, sys
root, count = sys.argv[1], int(sys.argv[2])
width, height = 8, 6
row = width * 3
header = struct.pack('<2sIHHI', b'BM', 54 + row * height, 0, 0, 54) + \
    struct.pack('<IiiHHIIiiII', 40, width, height, 1, 24, 0, row * height, 2835, 2835, 0, 0)
for index in range(count):
    folder = os.path.join(root, 'f%03d' % (index // 1000))
    if index % 1000 == 0:
        os.makedirs(folder, exist_ok=True)
    seed = index.to_bytes(4, 'little')
    with open(os.path.join(folder, 's%06d.bmp' % index), 'wb') as f:
        f.write(header + (seed * (row * height // 4 + 1))[:row * height])
PY

now() { date +%s.%N; }
elapsed() { awk -v end="$(now)" -v start="$1" 'BEGIN { printf "%.4f", end - start }'; }

# The shrink-only default box leaves 8 x 6 pictures as they are.
options=(--update -q -r --shrink-only -o "$work/thumbs" "$work/tree")
start=$(now)
"$batch" "${options[@]}"
first=$(elapsed "$start")

best() { printf '%s\n' "$@" | sort -g | head -1; }
seconds=()
listings=()
for _ in $(seq "$runs"); do
  start=$(now)
  find "$work/tree" -type f -printf '%s %T@\n' > /dev/null
  listings+=("$(elapsed "$start")")
  start=$(now)
  summary=$("$batch" --update -r --shrink-only -o "$work/thumbs" "$work/tree")
  seconds+=("$(elapsed "$start")")
done
second=$(best "${seconds[@]}")
listing=$(best "${listings[@]}")

echo "$summary"
printf 'sources                %d\n' "$sources"
printf 'first run (--update)   %.2f s\n' "$first"
printf 'second run (--update)  %.3f s\n' "$second"
printf 'find -printf listing   %.3f s\n' "$listing"
awk -v second="$second" -v listing="$listing" 'BEGIN { printf "ratio                  %.2f (target <= 3)\n", second / listing }'
