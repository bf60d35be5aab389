#!/bin/sh
# Runs inside the bed's session bus: draws the stripes, shoots, puts the
# effect on, shoots, takes it off, shoots. Pictures go to /share.
set -eu

shell_eval() {
  # One line with no comments; the scripts hold no single quotes or
  # backslashes, so they pass as a quoted string as they are.
  js=$(grep -v '^[[:space:]]*//' "$1" | tr '\n' ' ')
  out=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "'$js'")
  case $out in
    "(true, "*) echo "eval $1: $out" ;;
    *) echo "eval $1 failed: $out" >&2; exit 1 ;;
  esac
}

shoot() {
  out=$(gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
    --method org.gnome.Shell.Screenshot.Screenshot false false "/share/$1")
  case $out in
    "(true, "*) echo "shot $1: $out" ;;
    *) echo "screenshot $1 failed: $out" >&2; exit 1 ;;
  esac
}

shell_eval /share/stage.js
shoot plain.png
shell_eval /share/effect.js
shoot effect.png
shell_eval /share/effect-off.js
shoot off.png
