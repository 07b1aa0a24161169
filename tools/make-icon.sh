#!/usr/bin/env bash
# Renders resources/tavelline.svg to RGBA PNGs of every size the window and the desktop use,
# resources/tavelline_<size>.png, with rsvg-convert (librsvg2-bin); the sizes below 32 pixels
# take resources/tavelline_small.css. Run it after editing the SVG and commit the lot; the build
# uses the PNGs as they are.
set -euo pipefail

if ! command -v rsvg-convert >/dev/null 2>&1; then
  echo "rsvg-convert not found; install the librsvg2-bin package." >&2
  exit 1
fi

resources="$(cd "$(dirname "${BASH_SOURCE[0]}")/../resources" && pwd)"
for size in 16 24 32 48 64 128 256; do
  small=()
  ((size >= 32)) || small=(--stylesheet "$resources/tavelline_small.css")
  rsvg-convert --width "$size" --height "$size" --format png "${small[@]}" \
    --output "$resources/tavelline_$size.png" "$resources/tavelline.svg"
done
