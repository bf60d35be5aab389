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

# What the matrix makes of an sRGB colour, through linear light, rounded.
predict() {
  awk -v c="$1" -v m="${matrix[*]}" '
    function dec(v) { v /= 255; return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
    function enc(v) { v = v < 0 ? 0 : (v > 1 ? 1 : v)
                      v = v <= 0.0031308 ? v * 12.92 : 1.055 * v ^ (1 / 2.4) - 0.055
                      return int(v * 255 + 0.5) }
    BEGIN { split(c, s, " "); split(m, k, " ")
            for (i = 0; i < 3; i++) l[i] = dec(s[i + 1])
            for (r = 0; r < 3; r++) {
              x = 0; for (i = 0; i < 3; i++) x += k[r * 3 + i + 1] * l[i]
              printf "%s%d", (r ? " " : ""), enc(x) } }'
}

# Smallest and largest value of each channel in a rectangle: "rmin gmin bmin rmax gmax bmax".
extremes() {
  convert "$1" -crop "$2" +repage -format \
    '%[fx:round(255*minima.r)] %[fx:round(255*minima.g)] %[fx:round(255*minima.b)] %[fx:round(255*maxima.r)] %[fx:round(255*maxima.g)] %[fx:round(255*maxima.b)]' info:
}

failures=0
check() {
  local png=$1 want=$2 rect=$3 label=$4 got i w g bad=0
  read -ra got <<<"$(extremes "$share/$png" "$rect")"
  read -ra w <<<"$want"
  for i in 0 1 2; do
    for g in "${got[i]}" "${got[i + 3]}"; do
      if ((g - w[i] > 1 || w[i] - g > 1)); then
        bad=1
      fi
    done
  done
  if [ "$bad" -ne 0 ]; then
    echo "FAIL $png $label: reads ${got[*]:0:3}..${got[*]:3:3}, expected $want (within 1)"
    failures=$((failures + 1))
  else
    echo "ok   $png $label: ${got[*]:0:3}..${got[*]:3:3} (expected $want)"
  fi
}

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
  check plain.png "$c" "$rect" "($c)"
  check effect.png "$(predict "$c")" "$rect" "($c) -> matrix"
  check off.png "$c" "$rect" "($c) effect removed"
done

if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
