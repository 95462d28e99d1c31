#!/usr/bin/env bash
# The Alt keys in a real xterm with its default resources, on a virtual X
# display: Alt-P switches the paper copy on, Alt-S pauses (the key that ends
# the pause is not typed), é is a letter, Shift-Tab is refused, and xterm's
# own settings for Alt are back after the run.
# Keys go through XTEST into the focused window: xterm ignores synthetic
# events sent to a window.
# Usage: xterm_alt_keys.sh LABELS_BINARY. Exit 77: skipped.
set -euo pipefail

binary=$1
for tool in Xvfb xterm xdotool; do
  if ! command -v "$tool" >/dev/null; then
    echo "SKIP: $tool is not installed (Debian packages xvfb, xterm, xdotool)"
    exit 77
  fi
done

work=$(mktemp -d)
xvfb_pid=
cleanup() {
  if [[ -n $xvfb_pid ]]; then kill "$xvfb_pid" 2>/dev/null || true; fi
  if [[ -n ${KEEP_WORK:-} ]]; then echo "kept $work"; else rm -rf "$work"; fi
}
trap cleanup EXIT

# Xvfb picks a free display and names it once it listens.
Xvfb -displayfd 3 -nolisten tcp -screen 0 1024x768x24 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
for _ in $(seq 100); do
  [[ -s $work/display ]] && break
  sleep 0.1
done
if [[ ! -s $work/display ]]; then
  echo "SKIP: Xvfb did not start: $(tail -n 3 "$work/xvfb.log")"
  exit 77
fi
export DISPLAY=:$(head -n 1 "$work/display")
export LC_ALL=C.UTF-8
unset XENVIRONMENT XAPPLRESDIR XUSERFILESEARCHPATH

fail() {
  echo "FAIL: $*"
  exit 1
}

# Waits until the file holds the text: what xterm showed (its log), or,
# once the echo is on, the printer's copy.
await() {
  local file=$1 text=$2
  for _ in $(seq 100); do
    grep -qa -- "$text" "$file" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "never saw '$text' in $(basename "$file")"
}

# The xterm's Alt settings, asked with DECRQM: "1;1" set, "2;2" reset and
# so on, 1036 first.
query_alt_modes='stty raw -echo; printf "\033[?1036\$p\033[?1039\$p";
  IFS= read -r -t 3 -d y one; IFS= read -r -t 3 -d y two; stty sane;
  printf "%s%s" "$one" "$two" | tr -dc "0-9;" > "$1"'

# One run of the program in a fresh xterm; xterm_options are added to the
# default ones.
run_in_xterm() {
  local answer=$work/modes
  : >"$work/printer"
  : >"$work/shown"
  rm -f "$answer.before" "$answer.after"
  xterm "$@" -geometry 80x25 -l -lf "$work/shown" -e bash -c "
    set -- '$answer.before'; $query_alt_modes
    LABELS_PRINTER='$work/printer' '$binary'
    echo \$? > '$work/status'
    set -- '$answer.after'; $query_alt_modes" 2>"$work/xterm.log" &
  local xterm_pid=$!
  local window
  window=$(xdotool search --sync --pid "$xterm_pid" | head -n 1)
  xdotool windowfocus --sync "$window"
  await "$work/shown" "How many blanks"

  xdotool type --delay 40 $'0\r'
  await "$work/shown" "Line 1:"
  # The echo comes on at the wait that rings the refused key's bell: the
  # line typed after that is echoed whatever the load.
  xdotool key alt+p
  await "$work/shown" $'\a'
  xdotool type --delay 40 $'HELLO\r'
  await "$work/printer" "Line 2: "
  # Nothing shows that the pause began: 'a' must come after the program
  # read Alt-S, or 'a' would reach the line and 'b' end the pause.
  xdotool key alt+s
  sleep 1
  xdotool type --delay 300 'ab'
  xdotool key Return
  await "$work/printer" "Line 3: "
  xdotool type --delay 40 'é'
  xdotool key Return
  await "$work/printer" "Line 4: "
  xdotool key shift+Tab
  xdotool type --delay 40 $'D\r'
  await "$work/printer" "Print this label"
  xdotool type --delay 40 $'x\r'
  for _ in $(seq 100); do
    kill -0 "$xterm_pid" 2>/dev/null || break
    sleep 0.1
  done
  if kill -0 "$xterm_pid" 2>/dev/null; then
    kill "$xterm_pid"
    fail "the program did not end"
  fi
  wait "$xterm_pid" || true
}

expect_run() {
  local modes=$1
  [[ $(cat "$work/status") == 0 ]] || fail "exit status $(cat "$work/status")"
  local printed
  printed=$(od -An -c "$work/printer" | tr -s ' \n' ' ')
  local wanted
  wanted=$(printf 'HELLO\r\nLine 2: b\r\nLine 3: \202\r\nLine 4: D\r\n' | od -An -c | tr -s ' \n' ' ')
  [[ $printed == *"$wanted"* ]] || fail "printer copy: $printed"
  local wanted_modes="1036;${modes}1039;${modes}"
  [[ $(cat "$work/modes.before") == "$wanted_modes" ]] ||
    fail "Alt settings before the run: '$(cat "$work/modes.before")', not $wanted_modes"
  [[ $(cat "$work/modes.after") == "$wanted_modes" ]] ||
    fail "Alt settings after the run: '$(cat "$work/modes.after")', not $wanted_modes"
}

run_in_xterm
expect_run 2
# A user who set it keeps it. With modifyOtherKeys, Alt-P and Alt-S come
# as CSI 27;3;k ~ (this xterm still sends CSI Z for Shift-Tab).
run_in_xterm -xrm 'XTerm*metaSendsEscape: true' -xrm 'XTerm*altSendsEscape: true' \
  -xrm 'XTerm*modifyOtherKeys: 2'
expect_run 1
echo "ok"
