#!/usr/bin/env bash
# Proves the GNOME test bed: a headless shell starts, its Screenshot call
# returns the stage exactly, and a stage-wide GLSL effect changes the picture
# as the matrix predicts, within 1/255 on every pixel of each stripe.
#   stage_effect.sh PATH/TO/gnome-testbed
set -euo pipefail
bed=$1
here=$(cd "$(dirname "$0")" && pwd)

# A table of colours (sRGB 8 bit) and a protanopia matrix in linear light.
colours=(
  "200 100 50"
  "0 0 0"
  "255 255 255"
  "30 180 220"
  "128 128 128"
  "255 0 0"
  "0 255 0"
  "10 20 245"
)
matrix=(
  "0.152286 1.052583 -0.204868"
  "0.114503 0.786281 0.099216"
  "-0.003882 -0.048116 1.051998"
)
width=1280
height=720

"$bed" ensure

share=$(mktemp -d)
trap 'rm -rf "$share"' EXIT

js_list() {
  local out="" s
  for s in "$@"; do
    out+="${out:+, }[${s// /, }]"
  done
  echo "[$out]"
}
sed "s/COLOURS/$(js_list "${colours[@]}")/" "$here/stage.js" >"$share/stage.js"
sed "s/MATRIX/$(js_list "${matrix[@]}")/" "$here/effect.js" >"$share/effect.js"
cp "$here/effect-off.js" "$here/probe.sh" "$share/"

"$bed" run --unsafe --monitor "${width}x${height}" --share "$share" -- sh /share/probe.sh

# shellcheck source=../pictures.sh
. "$here/../pictures.sh"

for png in plain.png effect.png off.png; do
  size=$(identify -format '%wx%h' "$share/$png")
  if [ "$size" != "${width}x${height}" ]; then
    echo "FAIL $png is $size, expected ${width}x${height}"
    failures=$((failures + 1))
  fi
done

n=${#colours[@]}
stripe=$(((width + n - 1) / n))
for i in "${!colours[@]}"; do
  x=$((i * stripe))
  sw=$((x + stripe > width ? width - x : stripe))
  rect="${sw}x${height}+${x}+0"
  c=${colours[i]}
  check "$share/plain.png" "$c" "$rect" "($c)"
  check "$share/effect.png" "$(predict "$c" "${matrix[*]}")" "$rect" "($c) -> matrix"
  check "$share/off.png" "$c" "$rect" "($c) effect removed"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
