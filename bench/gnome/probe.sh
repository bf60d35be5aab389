#!/bin/sh
# Runs inside the bed's session bus with the extension enabled and a stand-in
# for the program: type switches through the extension, then the stage's
# paint with and without the effect. Raw figures go to /share.
set -eu
. /share/settings.sh

fail() {
  echo "FAIL $*" >&2
  exit 1
}

# Evaluates JS (no single quotes in it) in the shell; prints its result as JSON.
ev() {
  out=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "'$(grep -v '^[[:space:]]*//' "$1" | tr '\n' ' ')'") || fail "eval $1"
  case $out in
    "(true, "*) out=${out#"(true, '"}; echo "${out%"')"}" ;;
    *) fail "eval $1: $out" ;;
  esac
}
ev_text() {
  printf '%s\n' "$1" >/tmp/ev.js
  ev /tmp/ev.js
}

test_call() {
  method=$1
  shift
  gdbus call --session --dest org.hueweave.Hueweave1 --object-path /org/hueweave/Test \
    --method "org.hueweave.Test.$method" "$@"
}

# Polls until CMD succeeds; a generous deadline, for a loaded machine.
until_ok() {
  what=$1
  shift
  deadline=$(($(date +%s) + 60))
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "waited 60 s for $what"
    sleep 0.1
  done
}
attached() { test_call Calls | grep -q "'Attach "; }
paint_done() { [ "$(ev_text "global.__hwPaint.done")" = true ]; }

gjs -m /share/monitors.js >/share/monitors.txt
connector=$(sed -n 1p /share/monitors.txt | cut -d' ' -f1)
ev /share/stage.js >/dev/null

echo '{"matrices": []}' >/share/initial.json
gjs -m /share/standin.js /share/org.hueweave.Hueweave1.xml /share/initial.json &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null || true' EXIT
until_ok "Attach" attached
ev /share/timing.js >/dev/null

# switch KIND MATRIX: one switch, waited for until the extension reports it
# painted; "KIND serial sent applied" (monotonic microseconds) to switches.txt.
serial=1000
switch() {
  serial=$((serial + 1))
  # A pause as between a user's key presses, so each switch starts with the
  # shell idle rather than in the middle of the previous frame.
  sleep 0.2
  out=$(test_call Switch "$connector" "$2" "$serial") || fail "switch $serial"
  echo "$1 $serial $(echo "$out" | tr -d '(),' | sed 's/int64 //g')" >>/share/switches.txt
}

# series SUFFIX: between simulated types the effect stays and only its
# uniforms change; to and from Original it is removed and put back.
series() {
  switch "first$1" "$protan"
  i=0
  while [ $i -lt "$switches" ]; do
    case $((i % 3)) in
      0) switch "type$1" "$deutan" ;;
      1) switch "type$1" "$tritan" ;;
      *) switch "type$1" "$protan" ;;
    esac
    i=$((i + 1))
  done
  i=0
  while [ $i -lt "$switches" ]; do
    if [ $((i % 2)) -eq 0 ]; then switch "to-original$1" "$identity"; else switch "from-original$1" "$deutan"; fi
    i=$((i + 1))
  done
}
# As the extension reports: once the frame has been handed to the renderer.
series ""
# Once the renderer has drawn it.
ev_text "global.__hwFinish = true" >/dev/null
series "+finish"
ev_text "global.__hwFinish = false" >/dev/null
ev_text "global.__hwTimes" >/share/shell-times.json
echo "switches done"

# The stage's paint with the effect and without, in turns.
paint() {
  switch paint "$2"
  sed "s/FRAMES/$frames/" /share/paint.js >/tmp/paint.js
  ev /tmp/paint.js >/dev/null
  until_ok "$frames frames" paint_done
  echo "$1 $(ev_text "global.__hwPaint.times" | tr -d '[]' | tr , ' ')" >>/share/paint.txt
}
for round in 1 2; do
  paint plain "$identity"
  paint effect "$deutan"
done
echo "paint done"
