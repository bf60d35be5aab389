#!/bin/sh
# Runs inside the bed's session bus with the extension enabled: steers the
# stand-in program, presses a hot key, opens the menu, disables and enables
# the extension, kills the stand-in; pictures and findings go to /share.
set -eu
uuid=hueweave@hueweave.org
ext=$HOME/.local/share/gnome-shell/extensions/$uuid
deutan=$(cat /share/deutan.txt)
version=$(cat /share/version.txt)
identity="[1.0, 0, 0, 0, 1, 0, 0, 0, 1]"

# shellcheck source=SCRIPTDIR/../shellcalls.sh
. /share/shellcalls.sh

standin() {
  method=$1
  shift
  gdbus call --session --dest org.hueweave.Hueweave1 --object-path /org/hueweave/Test \
    --method "org.hueweave.Test.$method" "$@" >/dev/null || fail "stand-in $method $*"
}

calls() {
  gdbus call --session --dest org.hueweave.Hueweave1 --object-path /org/hueweave/Test \
    --method org.hueweave.Test.Calls
}

has_call() { calls | grep -q "'$1'"; }
icon_is() { [ "$(ev "Main.panel.statusArea.hueweave._icon.gicon.get_file().get_basename() === \"$1\"")" = true ]; }
no_indicator() { [ "$(ev "Main.panel.statusArea.hueweave === undefined")" = true ]; }
attached() { [ "$(calls | grep -o "'Attach $version'" | wc -l)" -eq "$1" ]; }

# The folder as installed passes the packer.
gnome-extensions pack --force --out-dir=/tmp --extra-source=org.hueweave.Hueweave1.xml \
  --extra-source=icons "$ext" || fail "gnome-extensions pack refused the extension"
[ -f "/tmp/$uuid.shell-extension.zip" ] || fail "gnome-extensions pack made no archive"
echo "ok   gnome-extensions pack"
state=$(ev "Main.extensionManager.lookup(\"$uuid\")?.state")
[ "$state" = 1 ] || fail "the extension is not enabled (state $state): $(gnome-extensions info $uuid)"

gjs -m /share/monitors.js >/share/monitors.txt
cat /share/monitors.txt
first=$(sed -n 1p /share/monitors.txt | cut -d' ' -f1)
second=$(sed -n 2p /share/monitors.txt | cut -d' ' -f1)

ev "$(js_file /share/stage.js)" >/dev/null
# Without the program: nothing converted, no indicator.
shoot none.png
no_indicator || fail "an indicator without the program"

# (a, b) The program is there: Attach hands over the second monitor's matrix.
printf '{"matrices": [["%s", %s]]}\n' "$second" "$deutan" >/share/initial.json
gjs -m /share/standin.js /share/org.hueweave.Hueweave1.xml /share/initial.json &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null || true' EXIT
until_ok "Attach" attached 1
until_ok "the effect" effect_is true
shoot second.png

# The target moves to the first monitor; each step is reported painted.
standin "SetMatrix" "$second" "$identity" 7
standin "SetMatrix" "$first" "$deutan" 8
until_ok "EffectApplied 8" has_call "EffectApplied $first 8"
has_call "EffectApplied $second 7" || fail "no EffectApplied for serial 7: $(calls)"
shoot first.png

# The program's capture through the extension: the first monitor as it is
# without the effect, while the screen goes on showing it converted.
standin "Capture" "$first" /share/capture.png
shoot after-capture.png
effect_is true || fail "the effect is gone after a capture"
# Nobody but the program may capture: this shell is another peer.
extension=$(gdbus call --session --dest org.hueweave.Hueweave1 --object-path /org/hueweave/Test \
  --method org.hueweave.Test.Extension | sed "s/^('\(.*\)',)$/\1/")
case $extension in
  :*) ;;
  *) fail "the stand-in knows no extension connection: $extension" ;;
esac
if out=$(gdbus call --session --dest "$extension" --object-path /org/hueweave/Hueweave1/Shell \
  --method org.hueweave.Hueweave1.Shell.Capture "$first" 2>&1); then
  fail "a peer that is not the program captured the screen: $out"
fi
echo "$out" | grep -q AccessDenied || fail "a stranger's capture failed, but not as denied: $out"
# A connector that names no monitor is the program's mistake, said as such.
if out=$(gdbus call --session --dest org.hueweave.Hueweave1 --object-path /org/hueweave/Test \
  --method org.hueweave.Test.Capture "NO-SUCH-1" /share/nothing.png 2>&1); then
  fail "a capture of a monitor that is not there succeeded: $out"
fi
echo "$out" | grep -q InvalidArgs || fail "a capture of a monitor that is not there failed, but not as invalid: $out"
echo "ok   capture without the effect, refused to others"
# The identity: the original picture, and no effect left on the stage.
standin "SetMatrix" "$first" "$identity" 9
until_ok "EffectApplied 9" has_call "EffectApplied $first 9"
effect_is false || fail "an effect stays on the stage with only identities"
shoot identity.png
echo "ok   matrices applied, moved and removed"

# A figure for the report, no goal here: type switches from the signal to
# the extension's EffectApplied.
serial=100
while [ $serial -lt 120 ]; do
  if [ $((serial % 2)) -eq 0 ]; then m=$deutan; else m=$identity; fi
  standin "SetMatrix" "$first" "$m" $serial
  until_ok "EffectApplied $serial" has_call "EffectApplied $first $serial"
  serial=$((serial + 1))
done
gdbus call --session --dest org.hueweave.Hueweave1 --object-path /org/hueweave/Test \
  --method org.hueweave.Test.Latencies >/share/latencies.txt

# (c) The deutan hot key, pressed on a virtual keyboard as a user would.
ev "const seat = (global.stage.context?.get_backend() ?? imports.gi.Clutter.get_default_backend()).get_default_seat();
  const C = imports.gi.Clutter; const t = imports.gi.GLib.get_monotonic_time();
  global.__hwKeyboard ??= seat.create_virtual_device(C.InputDeviceType.KEYBOARD_DEVICE);
  const keys = [C.KEY_Control_L, C.KEY_Alt_L, C.KEY_Shift_L, C.KEY_F3];
  keys.forEach((k, i) => global.__hwKeyboard.notify_keyval(t + i * 1000, k, C.KeyState.PRESSED));
  keys.reverse().forEach((k, i) => global.__hwKeyboard.notify_keyval(t + 10000 + i * 1000, k, C.KeyState.RELEASED));
  \"pressed\"" >/dev/null
until_ok "HotKey deutan" has_call "HotKey deutan"
calls | grep -q "HotKey \(protan\|tritan\|original\)" && fail "other hot keys reached the program: $(calls)"
echo "ok   hot key"

# (d) The indicator shows the program's menu and icon, and its items call back.
items="Main.panel.statusArea.hueweave.menu._getMenuItems()"
labels=$(ev "$items.map(i => i.constructor.name === \"PopupSeparatorMenuItem\" ? \"-\" : [i.label.text, i.reactive, i._ornament])")
echo "menu: $labels"
echo "$labels" >/share/menu.txt
icon_is hueweave-active.svg || fail "the icon in Active is not the active one"
ev "$items.find(i => i.label?.text === \"2型 (D)\").activate(null); \"activated\"" >/dev/null
until_ok "Activate deutan" has_call "Activate deutan"
standin "SetState" "standby"
until_ok "the standby icon" icon_is hueweave-standby.svg
ev "$items.map(i => i.constructor.name === \"PopupSeparatorMenuItem\" ? \"-\" : [i.label.text, i.reactive])" >/share/menu-standby.txt
echo "ok   indicator"

# (f) Disabling while a matrix is applied: the screen is normal, Detach called.
standin "SetState" "active"
standin "SetMatrix" "$first" "$deutan" 10
until_ok "EffectApplied 10" has_call "EffectApplied $first 10"
gnome-extensions disable "$uuid"
until_ok "Detach" has_call "Detach"
effect_is false || fail "the effect stays after disable"
no_indicator || fail "the indicator stays after disable"
shoot disabled.png
echo "ok   disable"

# (e) Enabled again it attaches anew; killing the program ends the effect.
gnome-extensions enable "$uuid"
until_ok "a second Attach" attached 2
until_ok "the effect after enabling" effect_is true
shoot reenabled.png
start=$(date +%s%N)
kill "$standin_pid"
until_ok "the effect to go after the program ended" effect_is false
end=$(date +%s%N)
echo $(((end - start) / 1000000)) >/share/vanish-ms.txt
shoot killed.png
echo "ok   effect removed $(cat /share/vanish-ms.txt) ms after the program ended"
