# shellcheck shell=bash
# Checks of the shell's screenshots against a matrix in linear light, for the
# GNOME tests (sourced). check() counts failures in $failures.

# What the matrix (nine numbers, row-major, the second argument) makes of a
# colour "R G B", through linear light, rounded: decoded and encoded with the
# power curve of the third argument (the program's 2.2), or without it with
# the sRGB curve.
predict() {
  awk -v c="$1" -v m="$2" -v gamma="${3:-}" '
    function dec(v) { v /= 255; if (gamma != "") return v ^ gamma
                      return v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ^ 2.4 }
    function enc(v) { v = v < 0 ? 0 : (v > 1 ? 1 : v)
                      if (gamma != "") return int(v ^ (1 / gamma) * 255 + 0.5)
                      v = v <= 0.0031308 ? v * 12.92 : 1.055 * v ^ (1 / 2.4) - 0.055
                      return int(v * 255 + 0.5) }
    BEGIN { split(c, s, " "); n = split(m, k, /[ ,\[\]]+/); j = 0
            for (i = 1; i <= n; i++) if (k[i] != "") q[j++] = k[i]
            for (i = 0; i < 3; i++) l[i] = dec(s[i + 1])
            for (r = 0; r < 3; r++) {
              x = 0; for (i = 0; i < 3; i++) x += q[r * 3 + i] * l[i]
              printf "%s%d", (r ? " " : ""), enc(x) } }'
}

# Smallest and largest value of each channel in a rectangle: "rmin gmin bmin rmax gmax bmax".
extremes() {
  convert "$1" -crop "$2" +repage -format \
    '%[fx:round(255*minima.r)] %[fx:round(255*minima.g)] %[fx:round(255*minima.b)] %[fx:round(255*maxima.r)] %[fx:round(255*maxima.g)] %[fx:round(255*maxima.b)]' info:
}

failures=0
# check PNG "R G B" WxH+X+Y LABEL: every pixel of the rectangle within 1 of the colour.
check() {
  local png=$1 want=$2 rect=$3 label=$4 got i w g bad=0
  read -ra got <<<"$(extremes "$png" "$rect")"
  read -ra w <<<"$want"
  for i in 0 1 2; do
    for g in "${got[i]}" "${got[i + 3]}"; do
      if ((g - w[i] > 1 || w[i] - g > 1)); then
        bad=1
      fi
    done
  done
  if [ "$bad" -ne 0 ]; then
    echo "FAIL $(basename "$png") $label: reads ${got[*]:0:3}..${got[*]:3:3}, expected $want (within 1)"
    failures=$((failures + 1))
  else
    echo "ok   $(basename "$png") $label: ${got[*]:0:3}..${got[*]:3:3} (expected $want)"
  fi
}
