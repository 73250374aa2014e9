#!/usr/bin/env bash
# `make run`: starts the window when there is a display. Without one it says
# so and makes thumbnails of the sample images in samples/ with
# plavenor-batch, using the window's defaults (JPG, quality 75, fit in 100 x 75).
set -euo pipefail
cd "$(dirname "$0")/.."

program=build/release/cli/plavenor-batch
out=build/release/thumbnails

if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
  # Outputs go to the working directory, and the window offers the scripts
  # of ./scripts: work in the thumbnails folder with the shipped scripts.
  mkdir -p "$out"
  [ -e "$out/scripts" ] || ln -s "$PWD/scripts" "$out/scripts"
  # make exports the offscreen platform for the tests; a window must be seen.
  [ "${QT_QPA_PLATFORM:-}" != offscreen ] || unset QT_QPA_PLATFORM
  window=$PWD/build/release/app/gui/plavenor
  echo "Starting Plavenor; files dropped on its window become thumbnails in $out"
  cd "$out"
  exec "$window"
fi
echo "No display (DISPLAY and WAYLAND_DISPLAY are unset), so no window:" \
  "converting the samples with plavenor-batch instead."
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
