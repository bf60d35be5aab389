#!/usr/bin/env bash
# The GNOME Shell extension on a real headless shell with two monitors,
# driven by a stand-in for the program that implements the interface's XML:
# matrices applied to exactly one monitor's area (within 1/255 of the matrix
# in linear light), moved and removed; the program's capture through the
# extension unconverted while the screen stays converted, and refused to
# anyone else; a hot key and a menu item reaching the program; disabling and
# the program's end leaving the screen normal.
#   extension.sh PATH/TO/gnome-testbed SOURCE_TOP VERSION
set -euo pipefail
bed=$1
top=$2
version=$3
here=$(cd "$(dirname "$0")" && pwd)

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
# A deutan simulation in linear light; the program derives its own, the
# extension applies whatever it is given.
deutan="[0.367322, 0.860646, -0.227968, 0.280085, 0.672501, 0.047413, -0.011820, 0.042940, 0.968881]"

"$bed" ensure

share=$(mktemp -d)
trap 'rm -rf "$share"' EXIT
"$top/dist/gnome-shell/assemble" "$top" "$share/ext/hueweave@hueweave.org" "$version"
js_list() {
  local out="" s
  for s in "$@"; do
    out+="${out:+, }[${s// /, }]"
  done
  echo "[$out]"
}
sed "s/COLOURS/$(js_list "${colours[@]}")/" "$here/../testbed/stage.js" >"$share/stage.js"
cp "$here/standin.js" "$here/monitors.js" "$here/probe.sh" "$here/../shellcalls.sh" \
  "$top/dist/gnome-shell/org.hueweave.Hueweave1.xml" "$share/"
echo "$deutan" >"$share/deutan.txt"
echo "$version" >"$share/version.txt"

# The second monitor is lower than the first, so a picture upside down in the
# effect would convert the wrong rows of it.
# The pictures taken are checked even when the probe stopped half-way, so a
# failure shows everything it broke.
probe_rc=0
"$bed" run --unsafe --monitor 1280x720 --monitor 640x480 --share "$share" \
  --extension "$share/ext/hueweave@hueweave.org" -- sh /share/probe.sh || probe_rc=$?
[ -s "$share/monitors.txt" ] || { echo "FAIL the probe ended before it saw the monitors"; exit 1; }

# shellcheck source=../pictures.sh
. "$here/../pictures.sh"

mapfile -t monitors <"$share/monitors.txt"
[ ${#monitors[@]} -eq 2 ] || { echo "FAIL expected two monitors, got: ${monitors[*]}"; exit 1; }
read -r _ _ _ stage_w _ <<<"${monitors[1]}"
read -r _ x2 _ _ _ <<<"${monitors[1]}"
stage_w=$((x2 + stage_w))
n=${#colours[@]}
stripe=$(((stage_w + n - 1) / n))

# shot TARGET: TARGET is the connector whose area shows the matrix, or "none".
shots=(
  "none.png none"
  "second.png 2"
  "first.png 1"
  "after-capture.png 1"
  "identity.png none"
  "disabled.png none"
  "reenabled.png 1"
  "killed.png none"
)
for s in "${shots[@]}"; do
  read -r png target <<<"$s"
  if [ ! -f "$share/$png" ]; then
    echo "FAIL $png was not taken"
    failures=$((failures + 1))
    continue
  fi
  for k in 1 2; do
    read -r connector mx my mw mh <<<"${monitors[k - 1]}"
    for i in "${!colours[@]}"; do
      # The stripe within this monitor.
      x0=$((i * stripe > mx ? i * stripe : mx))
      x1=$(((i + 1) * stripe < mx + mw ? (i + 1) * stripe : mx + mw))
      ((x1 > x0)) || continue
      c=${colours[i]}
      if [ "$target" = "$k" ]; then
        check "$share/$png" "$(predict "$c" "$deutan" 2.2)" "$((x1 - x0))x${mh}+${x0}+${my}" "$connector ($c) -> deutan"
      else
        check "$share/$png" "$c" "$((x1 - x0))x${mh}+${x0}+${my}" "$connector ($c) unchanged"
      fi
    done
  done
done

# The capture through the extension is the first monitor alone, unconverted
# although the screen showed it converted.
read -r connector mx my mw mh <<<"${monitors[0]}"
if [ ! -f "$share/capture.png" ]; then
  echo "FAIL capture.png was not taken"
  failures=$((failures + 1))
elif [ "$(identify -format '%wx%h' "$share/capture.png")" != "${mw}x${mh}" ]; then
  echo "FAIL capture.png is $(identify -format '%wx%h' "$share/capture.png"), expected ${mw}x${mh}"
  failures=$((failures + 1))
else
  for i in "${!colours[@]}"; do
    x0=$((i * stripe > mx ? i * stripe : mx))
    x1=$(((i + 1) * stripe < mx + mw ? (i + 1) * stripe : mx + mw))
    ((x1 > x0)) || continue
    check "$share/capture.png" "${colours[i]}" "$((x1 - x0))x${mh}+$((x0 - mx))+0" "captured $connector (${colours[i]}) unconverted"
  done
fi

# The indicator's menu is the program's, in order: label, enabled and the
# ornament (2, the check mark, on the checked item); in Standby the program
# disables every item and the menu follows.
menus=(
  'menu.txt [["Capture",true,0],"-",["Protan",true,0],["2型 (D)",true,2],["Monitor Selection...",false,0],["Exit",true,0]]'
  'menu-standby.txt [["Capture",false],"-",["Protan",false],["2型 (D)",false],["Monitor Selection...",false],["Exit",false]]'
)
for m in "${menus[@]}"; do
  read -r file want <<<"$m"
  if [ ! -f "$share/$file" ]; then
    echo "FAIL $file was not written"
    failures=$((failures + 1))
  elif [ "$(cat "$share/$file")" = "$want" ]; then
    echo "ok   $file: $want"
  else
    echo "FAIL $file: $(cat "$share/$file"), expected $want"
    failures=$((failures + 1))
  fi
done

ms=$(cat "$share/vanish-ms.txt" 2>/dev/null || echo 99999)
if ((ms > 1000)); then
  echo "FAIL the effect stayed $ms ms after the program ended (at most 1000)"
  failures=$((failures + 1))
else
  echo "ok   the effect went $ms ms after the program ended"
fi

# Reported, not judged: the machine is shared and has no GPU.
[ -f "$share/latencies.txt" ] && tr -d '()[],' <"$share/latencies.txt" | tr ' ' '\n' | grep . | sort -g |
  awk '{ v[NR] = $1 } END { if (NR) printf "switch through the extension: median %.1f ms, max %.1f ms over %d (signal to EffectApplied)\n", (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[NR], NR }'

if [ "$probe_rc" -ne 0 ]; then
  echo "FAIL the probe in the shell failed ($probe_rc), see above"
  failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
