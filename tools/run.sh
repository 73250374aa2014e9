#!/usr/bin/env bash
# `make run`: makes thumbnails of the sample images in samples/ with
# plavenor-batch, using the window's defaults (JPG, quality 75, fit in 100 x 75).
set -euo pipefail
cd "$(dirname "$0")/.."

program=build/release/cli/plavenor-batch
out=build/release/thumbnails
# A fresh folder each time, so repeated runs do not pile up "copy" names.
rm -rf "$out"
mkdir -p "$out"

status=0
"$program" -C "$out" "$PWD"/samples/*.bmp || status=$?
if [ "$status" -eq 0 ]; then
  echo "Thumbnails of samples/*.bmp are in $out"
else
  echo "Some samples were not converted (see above); what was written is in $out" >&2
fi
exit "$status"
