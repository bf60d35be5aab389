#!/usr/bin/env bash
# The program with its GNOME Shell extension on a real headless shell: its
# deutan hot key converts the screen as `hueweave-sim convert` converts the
# picture (within 1/255), Original gives it back, its end removes the effect
# within a second, and disabling the extension while Active leaves the screen
# normal and the program in Standby.
#   program.sh PATH/TO/gnome-testbed SOURCE_TOP VERSION PATH/TO/hueweave PATH/TO/hueweave-sim
# The program is this machine's build, run inside the root with this
# machine's loader and libraries copied beside it: the root has no Qt of ours,
# and its session bus lives in the run's private mount namespace, out of
# reach from outside, so the program has to run in there.
set -euo pipefail
bed=$1
top=$2
version=$3
program=$4
sim=$5
here=$(cd "$(dirname "$0")" && pwd)
uid=4242

colours=("200 100 50" "0 0 0" "255 255 255" "30 180 220" "128 128 128" "255 0 0" "0 255 0" "10 20 245")

"$bed" ensure
share=$(mktemp -d)
trap 'rm -rf "$share"' EXIT
"$top/dist/gnome-shell/assemble" "$top" "$share/ext/hueweave@hueweave.org" "$version"
js_list() {
  local out="" s
  for s in "$@"; do out+="${out:+, }[${s// /, }]"; done
  echo "[$out]"
}
sed "s/COLOURS/$(js_list "${colours[@]}")/" "$here/../testbed/stage.js" >"$share/stage.js"
cp "$here/probe.sh" "$here/../shellcalls.sh" "$share/"

# The program and everything it loads.
mkdir -p "$share/host/lib" "$share/host/plugins/platforms" "$share/home/.config/Quorvi" "$share/run"
cp "$program" "$share/host/hueweave"
qtplugins=$(qtpaths6 --query QT_INSTALL_PLUGINS 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
cp "$qtplugins/platforms/libqxcb.so" "$share/host/plugins/platforms/"
{ ldd "$program"; ldd "$qtplugins/platforms/libqxcb.so"; } | awk '/=> \// { print $3 }' | sort -u |
  while read -r lib; do cp -L "$lib" "$share/host/lib/"; done
cp -L /lib64/ld-linux-x86-64.so.2 "$share/host/ld.so"
# GNOME's virtual monitor recorded as the target, so no selection dialog
# comes up at start; its serial "0x00" says nothing, so it goes by connector.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Quorvi\\Hueweave\\Monitor\\Target]\n"Serial"="Meta-0"\n' \
  >"$share/home/.config/Quorvi/hkcu.reg"
chown -R "$uid" "$share/home" "$share/run"
chmod 700 "$share/run"

# The pictures taken are checked even when the probe stopped half-way.
probe_rc=0
"$bed" run --unsafe --monitor 1280x720 --share "$share" --extension "$share/ext/hueweave@hueweave.org" \
  -- sh /share/probe.sh || probe_rc=$?
if [ -s "$share/program.err" ]; then
  echo "--- the program's standard error (the end)"
  tail -n 20 "$share/program.err"
fi

# shellcheck source=../pictures.sh
. "$here/../pictures.sh"
n=${#colours[@]}
stripe=$(((1280 + n - 1) / n))
# The picture without the effect, converted by hueweave-sim with the
# program's settings (the params.ini the program wrote).
if [ -f "$share/none.png" ]; then
  HOME="$share/home" XDG_CONFIG_HOME="$share/home/.config" XDG_DATA_HOME="$share/home/.local/share" \
    "$sim" convert --type D "$share/none.png" "$share/sim.bmp" ||
    { echo "FAIL hueweave-sim convert"; failures=$((failures + 1)); }
fi
for s in "deutan.png sim" "original.png none" "killed.png none" "disabled.png none"; do
  read -r png want <<<"$s"
  if [ ! -f "$share/$png" ]; then
    echo "FAIL $png was not taken"
    failures=$((failures + 1))
    continue
  fi
  for i in "${!colours[@]}"; do
    x0=$((i * stripe)) x1=$(((i + 1) * stripe < 1280 ? (i + 1) * stripe : 1280))
    rect="$((x1 - x0 - 4))x600+$((x0 + 2))+100"
    if [ "$want" = sim ]; then
      [ -f "$share/sim.bmp" ] || continue
      read -r r g b r2 g2 b2 <<<"$(extremes "$share/sim.bmp" "$rect")"
      if [ "$r $g $b" != "$r2 $g2 $b2" ]; then
        echo "FAIL hueweave-sim's stripe ($rect) is not one colour: $r $g $b..$r2 $g2 $b2"
        failures=$((failures + 1))
        continue
      fi
      check "$share/$png" "$r $g $b" "$rect" "deutan (${colours[i]}) as hueweave-sim converts it"
    else
      check "$share/$png" "${colours[i]}" "$rect" "${png%.png} (${colours[i]}) unchanged"
    fi
  done
done
ms=$(cat "$share/vanish-ms.txt" 2>/dev/null || echo 99999)
if ((ms > 1000)); then
  echo "FAIL the effect stayed $ms ms after the program ended (at most 1000)"
  failures=$((failures + 1))
else
  echo "ok   the effect went $ms ms after the program ended"
fi
# Reported, not judged: the machine is shared and has no GPU, and the poll
# itself takes tens of milliseconds.
[ -f "$share/switch-ms.txt" ] &&
  echo "hot key to the effect on the stage: $(cat "$share/switch-ms.txt") ms (polled through Eval)"
if [ "$probe_rc" -ne 0 ]; then
  echo "FAIL the probe in the shell failed ($probe_rc), see above"
  failures=$((failures + 1))
fi
if [ "$failures" -ne 0 ]; then
  echo "$failures checks failed"
  exit 1
fi
echo "all checks passed"
