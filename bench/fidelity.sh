#!/usr/bin/env bash
# `make bench-fidelity`: how faithful thumbnails are. Eleven photographs from
# Plasma's wallpapers and a zone plate are reduced into 160x120, 320x240 and
# 800x600 boxes by plavenor-batch (classic and default resamplers),
# vipsthumbnail (with and without --linear) and Pillow's Lanczos thumbnail,
# all written as PNG; bench/fidelity_measure compares each with its own
# floating-point Lanczos-3 reduction in linear light at the thumbnail's size
# and this script prints one table per box.
#   FIDELITY_SHOTS  where the zone-plate montage goes (default build/bench-fidelity)
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

bash tools/install-deps.sh fidelity
[ -f build/release/build.ninja ] || cmake --preset release
cmake --build --preset release -j "$(nproc)" --target plavenor-batch fidelity_measure

batch=$root/build/release/cli/plavenor-batch
measure=$root/build/release/bench/fidelity_measure
work=$root/build/bench-fidelity
shots=${FIDELITY_SHOTS:-$work}
rm -rf "$work/out" && mkdir -p "$work/sources" "$work/out" "$shots"

# The wallpapers that are photographs (the others are drawn).
for name in BytheWater ColdRipple ColorfulCups DarkestHour EveningGlow FallenLeaf Grey Kite OneStandsOut Path \
  summer_1am; do
  ln -sf "$(ls -S /usr/share/wallpapers/$name/contents/images/* | head -1)" "$work/sources/$name.jpg"
done
[ -f "$work/zoneplate.png" ] || "$measure" zone-plate "$work/zoneplate.png" 2400 1800

pillow=$work/pillow_thumbnail.py
cat > "$pillow" <<'PY'
import os
import sys
from PIL import Image
box = tuple(int(side) for side in sys.argv[2].split("x"))
for source in sys.argv[3:]:
    image = Image.open(source)
    image.thumbnail(box, Image.LANCZOS)
    name = os.path.splitext(os.path.basename(source))[0]
    image.convert("RGB").save(os.path.join(sys.argv[1], name + ".png"))
PY

tools=(classic default vips vips-linear pillow)
thumbnails() { # box, then sources
  local box=$1 width=${1%x*} height=${1#*x}
  shift
  for tool in "${tools[@]}"; do mkdir -p "$work/out/$box/$tool"; done
  "$batch" --quiet --resampler classic --format png --width "$width" --height "$height" \
    -o "$work/out/$box/classic" "$@"
  "$batch" --quiet --format png --width "$width" --height "$height" -o "$work/out/$box/default" "$@"
  for source in "$@"; do
    vipsthumbnail "$source" -s "$box" -o "$work/out/$box/vips/%s.png" 2> /dev/null
    vipsthumbnail "$source" --linear -s "$box" -o "$work/out/$box/vips-linear/%s.png" 2> /dev/null
  done
  /usr/bin/python3 "$pillow" "$work/out/$box/pillow" "$box" "$@"
}

for box in 160x120 320x240 800x600; do
  echo "== $box" >&2
  thumbnails "$box" "$work"/sources/*.jpg "$work/zoneplate.png"
  for source in "$work"/sources/*.jpg; do
    name=$(basename "$source" .jpg)
    "$measure" compare "$source" $(for tool in "${tools[@]}"; do echo "$work/out/$box/$tool/$name.png"; done)
  done > "$work/$box.photos"
  "$measure" compare-zone "$work/zoneplate.png" \
    $(for tool in "${tools[@]}"; do echo "$work/out/$box/$tool/zoneplate.png"; done) > "$work/$box.zone"
done

/usr/bin/python3 - "$work" "${tools[@]}" <<'PY'
import sys
work, tools = sys.argv[1], sys.argv[2:]
def fields(line):
    words = line.split()
    return words[0].split("/")[-2], dict(zip(words[2::2], map(float, words[3::2])))
for box in ("160x120", "320x240", "800x600"):
    photos = {tool: [] for tool in tools}
    for line in open(f"{work}/{box}.photos"):
        if "missing" not in line:
            tool, values = fields(line)
            photos[tool].append(values)
    zone = {}
    for line in open(f"{work}/{box}.zone"):
        if "missing" not in line:
            tool, values = fields(line)
            zone[tool] = values["zone"]
    print(f"\n{box} ({len(photos[tools[0]])} photographs; zone plate 2400x1800)")
    print(f"| tool | SSIM mean | SSIM worst | PSNR dB | luma bias | shift px | zone-plate pattern RMS |")
    print("|---|---|---|---|---|---|---|")
    for tool in tools:
        rows = photos[tool]
        if not rows:
            continue
        mean = lambda key: sum(row[key] for row in rows) / len(rows)
        print(f"| {tool} | {mean('ssim'):.4f} | {min(row['ssim'] for row in rows):.4f} | {mean('psnr'):.1f} | "
              f"{mean('bias'):+.2f} | {mean('shift'):.3f} | {zone.get(tool, float('nan')):.2f} |")
PY

# The 160x120 zone plates, enlarged 3x without smoothing: classic and
# default above, vipsthumbnail and Pillow below.
montage -font /usr/share/fonts/truetype/dejavu/DejaVuSans.ttf -filter point -geometry 480x360+6+6 -tile 2x2 \
  -label classic "$work/out/160x120/classic/zoneplate.png" -label default "$work/out/160x120/default/zoneplate.png" \
  -label vipsthumbnail "$work/out/160x120/vips/zoneplate.png" -label Pillow "$work/out/160x120/pillow/zoneplate.png" \
  "$shots/fidelity-zoneplate-160x120.png"
echo "zone-plate montage: $shots/fidelity-zoneplate-160x120.png" >&2
