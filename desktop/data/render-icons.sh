#!/usr/bin/env bash
# Renders the PNG sizes of the program's icon from tervane.svg (needs
# rsvg-convert, Debian package librsvg2-bin). The PNGs are kept in the
# repository, so that the build needs no SVG renderer; run this after
# changing the drawing.
set -euo pipefail
cd "$(dirname "$0")"
for size in 16 32 48 64 128 256; do
  mkdir -p "icons/$size"
  rsvg-convert -w "$size" -h "$size" tervane.svg -o "icons/$size/tervane.png"
done
