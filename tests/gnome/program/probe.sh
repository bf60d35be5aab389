#!/bin/sh
# Runs inside the bed's session bus with the extension enabled: starts the
# program (this machine's build, run with its own loader and libraries from
# /share/host), presses its hot keys on a virtual keyboard, takes the shell's
# screenshots, kills it, starts it again and disables the extension.
set -eu
uuid=hueweave@hueweave.org

# shellcheck source=SCRIPTDIR/../shellcalls.sh
. /share/shellcalls.sh

indicator() { [ "$(ev "Main.panel.statusArea.hueweave !== undefined")" = true ]; }
state_is() {
  gdbus call --session --dest org.hueweave.Hueweave1 --object-path /org/hueweave/Hueweave1 \
    --method org.freedesktop.DBus.Properties.Get org.hueweave.Hueweave1 State 2>/dev/null | grep -q "'$1'"
}
# Ctrl+Alt+Shift and the key, as the keyboard would send them: through the
# shell's key bindings (the extension's), not a call to the program.
press() {
  ev "const C = imports.gi.Clutter; const t = imports.gi.GLib.get_monotonic_time();
    const seat = (global.stage.context?.get_backend() ?? C.get_default_backend()).get_default_seat();
    global.__hwKeyboard ??= seat.create_virtual_device(C.InputDeviceType.KEYBOARD_DEVICE);
    const keys = [C.KEY_Control_L, C.KEY_Alt_L, C.KEY_Shift_L, C.KEY_$1];
    keys.forEach((k, i) => global.__hwKeyboard.notify_keyval(t + i * 1000, k, C.KeyState.PRESSED));
    keys.reverse().forEach((k, i) => global.__hwKeyboard.notify_keyval(t + 10000 + i * 1000, k, C.KeyState.RELEASED));
    \"pressed\"" >/dev/null
}
# The stage's frames so far; a screenshot after a new one shows the effect as
# it is now.
frames() {
  ev "if (!global.__hwFrames) { global.__hwFrames = 1;
      global.stage.connect(\"after-paint\", () => { global.__hwFrames++; }); }
    global.stage.queue_redraw(); global.__hwFrames"
}
frame_after() { [ "$(frames)" -gt "$1" ]; }
shoot_next_frame() {
  n=$(frames)
  until_ok "a frame for $1" frame_after "$n"
  shoot "$1"
}

display=$(ev "imports.gi.GLib.getenv(\"DISPLAY\")" | tr -d '"')
xauth=$(ev "imports.gi.GLib.getenv(\"XAUTHORITY\")" | tr -d '"')
program_pid=""
start_program() {
  env HOME=/share/home XDG_CONFIG_HOME=/share/home/.config XDG_DATA_HOME=/share/home/.local/share \
    XDG_RUNTIME_DIR=/share/run DISPLAY="$display" XAUTHORITY="$xauth" \
    WAYLAND_DISPLAY=wayland-0 XDG_SESSION_TYPE=wayland XDG_CURRENT_DESKTOP=GNOME \
    QT_PLUGIN_PATH=/share/host/plugins LANG=C.UTF-8 QT_LOGGING_RULES="hueweave.*.debug=true" \
    /share/host/ld.so --library-path /share/host/lib /share/host/hueweave 2>>/share/program.err &
  program_pid=$!
}
# shellcheck disable=SC2317 # the trap's
end_program() {
  [ -z "$program_pid" ] || kill "$program_pid" 2>/dev/null || true
}
trap end_program EXIT

ev "$(js_file /share/stage.js)" >/dev/null
shoot_next_frame none.png

start_program
deadline_s=60 until_ok "the program's indicator" indicator
until_ok "Active" state_is active
start=$(date +%s%N)
press F3
until_ok "the deutan effect" effect_is true
end=$(date +%s%N)
echo $(((end - start) / 1000000)) >/share/switch-ms.txt
shoot_next_frame deutan.png
press F5
until_ok "Original" effect_is false
shoot_next_frame original.png

press F3
until_ok "the deutan effect again" effect_is true
start=$(date +%s%N)
kill "$program_pid"
until_ok "the effect to go after the program ended" effect_is false
end=$(date +%s%N)
echo $(((end - start) / 1000000)) >/share/vanish-ms.txt
shoot_next_frame killed.png
wait "$program_pid" 2>/dev/null || true

# Started again, it puts the type back; disabled while Active, the extension
# leaves the screen normal and the program in Standby.
start_program
deadline_s=60 until_ok "Active after the restart" state_is active
until_ok "the type put back" effect_is true
gnome-extensions disable "$uuid"
until_ok "no effect once disabled" effect_is false
until_ok "Standby once disabled" state_is standby
shoot_next_frame disabled.png
echo "ok   probe"
