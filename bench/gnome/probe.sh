#!/bin/sh
# Runs inside the bed's session bus with the extension enabled and a stand-in
# for the program: type switches through the extension, then the stage's
# paint with and without the effect. Raw figures go to /share.
set -eu
# The counts and the matrices, written by extension-bench.
# shellcheck source=/dev/null
. /share/settings.sh
: "${switches:?}" "${frames:?}" "${protan:?}" "${deutan:?}" "${tritan:?}" "${identity:?}"

# shellcheck source=SCRIPTDIR/../../tests/gnome/shellcalls.sh
. /share/shellcalls.sh
deadline_s=60

test_call() {
  method=$1
  shift
  gdbus call --session --dest org.hueweave.Hueweave1 --object-path /org/hueweave/Test \
    --method "org.hueweave.Test.$method" "$@"
}

attached() { test_call Calls | grep -q "'Attach "; }
paint_done() { [ "$(ev "global.__hwPaint.done")" = true ]; }

gjs -m /share/monitors.js >/share/monitors.txt
connector=$(sed -n 1p /share/monitors.txt | cut -d' ' -f1)
ev "$(js_file /share/stage.js)" >/dev/null

echo '{"matrices": []}' >/share/initial.json
gjs -m /share/standin.js /share/org.hueweave.Hueweave1.xml /share/initial.json &
standin_pid=$!
trap 'kill $standin_pid 2>/dev/null || true' EXIT
until_ok "Attach" attached
ev "$(js_file /share/timing.js)" >/dev/null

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
ev "global.__hwFinish = true" >/dev/null
series "+finish"
ev "global.__hwFinish = false" >/dev/null
ev "global.__hwTimes" >/share/shell-times.json
echo "switches done"

# The stage's paint with the effect and without, in turns.
paint() {
  switch paint "$2"
  ev "$(js_file /share/paint.js | sed "s/FRAMES/$frames/")" >/dev/null
  until_ok "$frames frames" paint_done
  echo "$1 $(ev "global.__hwPaint.times" | tr -d '[]' | tr , ' ')" >>/share/paint.txt
}
for _ in 1 2; do
  paint plain "$identity"
  paint effect "$deutan"
done
echo "paint done"
