#!/usr/bin/env bash
# Installs the Debian packages the build needs, only those that are missing.
# Usage: tools/install-deps.sh [build|fuzz|bench|peers|fidelity|package]   (default: build)
set -euo pipefail

build_packages=(
  g++ cmake ninja-build pkg-config make
  qt6-base-dev
  libqt6svg6  # the SVG icon engine that draws the window's icons
  liblua5.1-0-dev
  libjpeg-dev libtiff-dev zlib1g-dev liblcms2-dev
  libheif-dev libde265-dev libdav1d-dev libwebp-dev libjxl-dev libgif-dev
  libraw-dev  # camera RAW files
  libexiv2-dev  # --keep: Exif, XMP and IPTC read from sources and written to outputs
  libdeflate-dev  # PNG image data: a faster whole-buffer inflate than zlib
  nettle-dev  # MD5 of the desktop thumbnail cache's names, SHA-256 in the catalogue
  libcli11-dev  # plavenor-batch's option parser (header-only)
  libsqlite3-dev  # the catalogue of --update
  nlohmann-json3-dev  # plavenor-batch --manifest (header-only)
  libgtest-dev libgmock-dev libbenchmark-dev
  # Tests only: an independent PNG decoder to compare ours against.
  libpng-dev
  # Tests only: a colour profile that is not sRGB (Adobe RGB compatible).
  icc-profiles-free
  # Tests only: the README's GNU parallel recipe runs on this machine.
  parallel
  # Tests only: the manual page of plavenor-batch renders without warnings.
  groff-base
)
fuzz_packages=(clang libclang-rt-14-dev)
# make package: dependencies and the package check.
package_packages=(dpkg-dev lintian)
bench_packages=(libjpeg-turbo-progs libtiff-tools hyperfine time
  libheif-examples libgdk-pixbuf2.0-bin)  # bench/desktop_thumbnailer.sh: heif-enc, gdk-pixbuf-thumbnailer
# The tools bench/peers.sh compares against, and what makes its corpus.
peer_packages=(libvips-tools imagemagick graphicsmagick python3-pil webp  # webp: cwebp and dwebp
  libheif-examples  # heif-enc and heif-convert
  libjxl-tools  # cjxl and djxl
  plasma-workspace-wallpapers)  # real photographs for the PNG-writing corpus
# bench/fidelity.sh: real photographs (Plasma's wallpapers include a dozen
# large ones), and the peers it puts side by side.
fidelity_packages=(plasma-workspace-wallpapers libvips-tools python3-pil imagemagick fonts-dejavu-core)
# RAW: dcraw_emu decodes, exiftool takes the embedded preview out.
peer_packages+=(libraw-bin libimage-exiftool-perl)

case "${1:-build}" in
  build) wanted=("${build_packages[@]}") ;;
  fuzz) wanted=("${build_packages[@]}" "${fuzz_packages[@]}") ;;
  bench) wanted=("${build_packages[@]}" "${bench_packages[@]}") ;;
  peers) wanted=("${build_packages[@]}" "${bench_packages[@]}" "${peer_packages[@]}") ;;
  fidelity) wanted=("${build_packages[@]}" "${fidelity_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  *) echo "usage: $0 [build|fuzz|bench|peers|fidelity|package]" >&2; exit 2 ;;
esac

missing=()
for pkg in "${wanted[@]}"; do
  status=$(dpkg-query -W -f='${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || missing+=("$pkg")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
# Wait for another apt run (a second build, unattended upgrades) to finish.
apt=(apt-get -o DPkg::Lock::Timeout=600)
"${sudo[@]}" "${apt[@]}" update -qq
"${sudo[@]}" "${apt[@]}" install -y -qq --no-install-recommends "${missing[@]}"
