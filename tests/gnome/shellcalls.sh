# shellcheck shell=sh
# Calls into the headless shell for the scripts that run inside the bed
# (sourced): the tests' and the benchmark's probes.

fail() {
  echo "FAIL $*" >&2
  exit 1
}

# Evaluates JS (no single quotes in it) in the shell; prints its result as JSON.
ev() {
  out=$(gdbus call --session --dest org.gnome.Shell --object-path /org/gnome/Shell \
    --method org.gnome.Shell.Eval "'$(echo "$1" | tr '\n' ' ')'") || fail "eval $1"
  case $out in
    "(true, "*) out=${out#"(true, '"}; echo "${out%"')"}" ;;
    *) fail "eval $1: $out" ;;
  esac
}

# A JS file for ev, without its comment lines.
js_file() {
  grep -v '^[[:space:]]*//' "$1"
}

# Polls until CMD succeeds; a generous deadline (${deadline_s:-30} seconds),
# for a loaded machine.
until_ok() {
  what=$1
  shift
  deadline=$(($(date +%s) + ${deadline_s:-30}))
  until "$@"; do
    [ "$(date +%s)" -lt "$deadline" ] || fail "waited ${deadline_s:-30} s for $what"
    sleep 0.05
  done
}

# The shell's own screenshot of the whole stage, saved as /share/NAME.
shoot() {
  out=$(gdbus call --session --dest org.gnome.Shell.Screenshot --object-path /org/gnome/Shell/Screenshot \
    --method org.gnome.Shell.Screenshot.Screenshot false false "/share/$1")
  case $out in
    "(true, "*) echo "shot $1" ;;
    *) fail "screenshot $1: $out" ;;
  esac
}

# Whether our effect is on the stage: true or false.
effect_is() { [ "$(ev "global.stage.get_effect(\"hueweave-matrix\") !== null")" = "$1" ]; }
