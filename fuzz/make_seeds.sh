#!/usr/bin/env bash
# Makes the small seed files of the PNG, JPEG and TIFF fuzz targets with
# ImageMagick, and the Exif target's payloads with printf (run by hand; the
# files are committed). BMP and TGA seeds come
# from the fixtures in tests/data.
set -euo pipefail
cd "$(dirname "$0")/seeds"
mkdir -p png jpeg tiff exif
base="-size 12x9 -seed 5 plasma:fractal -depth 8"
convert $base png/rgb.png
convert $base -alpha set -channel A -evaluate set 60% png/rgba.png
convert $base -colorspace Gray png/grey.png
convert $base -colors 16 png/palette.png
convert $base -depth 16 png/rgb16.png
convert $base -interlace PNG png/interlaced.png
convert $base -colorspace Gray -depth 2 png/grey2.png
# Exif as ImageMagick's "Raw profile type app1" text chunk.
app1=$(mktemp --suffix=.app1)
printf 'Exif\x00\x00II\x2a\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00' > "$app1"
convert $base -profile "$app1" -define png:exclude-chunks=date,time png/raw-profile.png
rm "$app1"
convert $base -quality 80 jpeg/colour.jpg
convert $base -colorspace Gray jpeg/grey.jpg
convert $base -interlace JPEG jpeg/progressive.jpg
convert $base -colorspace CMYK jpeg/cmyk.jpg
convert $base -compress zip tiff/deflate.tif
convert $base -compress lzw -alpha set tiff/lzw-alpha.tif
convert $base -colorspace Gray -compress none tiff/grey.tif
convert $base -compress jpeg tiff/jpeg.tif
convert $base -compress none -endian MSB tiff/big-endian.tif
# IFD0 with one Orientation entry (SHORT, count 1, value 6), both byte orders,
# and one with a second entry after it.
printf 'II\x2a\x00\x08\x00\x00\x00\x01\x00\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00\x00\x00\x00\x00' > exif/little-endian.exif
printf 'MM\x00\x2a\x00\x00\x00\x08\x00\x01\x01\x12\x00\x03\x00\x00\x00\x01\x00\x06\x00\x00\x00\x00\x00\x00' > exif/big-endian.exif
printf 'II\x2a\x00\x08\x00\x00\x00\x02\x00\x0f\x01\x02\x00\x04\x00\x00\x00abc\x00\x12\x01\x03\x00\x01\x00\x00\x00\x08\x00\x00\x00\x00\x00\x00\x00' > exif/two-entries.exif
