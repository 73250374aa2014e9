#!/usr/bin/env bash
# `make fuzz`: builds the libFuzzer targets and runs each for FUZZ_SECONDS
# (default 60). Corpora grow in build/fuzz/corpus/<target>; anything found is
# saved in build/fuzz/findings/<target>/ and listed at the end. Each target
# decodes under a lower pixel bound (fuzz/decoder_fuzzer.cpp).
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-60}
only=${FUZZ_TARGETS:-}

bash tools/install-deps.sh fuzz
[ -f build/fuzz/build.ninja ] || cmake --preset fuzz
cmake --build --preset fuzz -j "$(nproc)"

# Seeds: the project's own fixtures of the reader's format, and fuzz/seeds.
declare -A extensions=([bmp_fuzzer]="bmp" [tga_fuzzer]="tga" [png_fuzzer]="png" [jpeg_fuzzer]="jpg jpeg"
  [tiff_fuzzer]="tif tiff" [exif_fuzzer]="exif" [heif_fuzzer]="heic avif" [webp_fuzzer]="webp" [jxl_fuzzer]="jxl"
  [gif_fuzzer]="gif" [raw_fuzzer]="dng nef")

# Leaks inside the system's codec libraries, which no reader can avoid.
export LSAN_OPTIONS="suppressions=$PWD/fuzz/lsan-suppressions.txt${LSAN_OPTIONS:+:$LSAN_OPTIONS}"

status=0
for binary in build/fuzz/fuzz/*_fuzzer; do
  target=$(basename "$binary")
  [ -z "$only" ] || [[ " $only " == *" $target "* ]] || continue
  corpus=build/fuzz/corpus/$target
  findings=build/fuzz/findings/$target
  mkdir -p "$corpus" "$findings"
  for ext in ${extensions[$target]:-}; do
    find tests/data fuzz/seeds -type f -iname "*.$ext" -exec cp -n {} "$corpus/" \; 2>/dev/null || true
  done
  if [ "$target" = thumbnail_fuzzer ]; then
    # Its inputs are a byte picking the format (0 PNG, 1 BMP, 2 TGA, 3 TIFF,
    # 4 JPEG) followed by the file.
    index=0
    for ext in png bmp tga tif jpg; do
      while IFS= read -r -d '' fixture; do
        { printf "\\$(printf '%03o' "$index")"; cat "$fixture"; } > "$corpus/$ext-$(basename "$fixture")"
      done < <(find tests/data -type f -iname "*.$ext" -size -256k -print0)
      index=$((index + 1))
    done
  fi
  echo "== $target: ${seconds}s"
  if ! "$binary" "$corpus" -max_total_time="$seconds" -artifact_prefix="$findings/" -max_len=262144 \
      -rss_limit_mb=4096 -print_final_stats=1 2> "build/fuzz/$target.log"; then
    status=1
  fi
  grep -E '^(stat::number_of_executed_units|stat::peak_rss_mb)|cov:' "build/fuzz/$target.log" | tail -3 || true
done

# Crashes, leaks, timeouts and out-of-memory inputs are findings; inputs that
# were merely slow are listed apart.
found=$(find build/fuzz/findings -type f ! -name 'slow-unit-*' 2>/dev/null || true)
slow=$(find build/fuzz/findings -type f -name 'slow-unit-*' 2>/dev/null || true)
if [ -n "$slow" ]; then
  echo "Slow inputs (not failures):"
  echo "$slow"
fi
if [ -n "$found" ]; then
  echo "Findings saved:"
  echo "$found"
  status=1
else
  echo "No findings."
fi
exit $status
