#!/usr/bin/env bash
# Installs what the benchmarks need, builds them (Release), runs them and
# prints one table. Not part of the tests.
#
#   bench/run.sh            BUILD_DIR (default build-bench), LABELS_COUNT,
#                           BATCH_RUNS, STARTUP_RUNS, LATENCY_KEYS,
#                           LATENCY_ROUNDS change the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build=${BUILD_DIR:-build-bench}
labels_count=${LABELS_COUNT:-10000}
batch_runs=${BATCH_RUNS:-5}
startup_runs=${STARTUP_RUNS:-51}
latency_keys=${LATENCY_KEYS:-1000}
latency_rounds=${LATENCY_ROUNDS:-3}

install_missing() {
  local needed=() pkg
  for pkg in cmake g++ pkg-config libncurses-dev libvterm-dev ncurses-term strace time coreutils; do
    dpkg -s "$pkg" >/dev/null 2>&1 || needed+=("$pkg")
  done
  ((${#needed[@]})) || return 0
  local sudo=()
  [[ $(id -u) -eq 0 ]] || sudo=(sudo)
  "${sudo[@]}" apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${needed[@]}" >/dev/null
}

build_all() {
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release -DLABELS_TESTS=OFF -DLABELS_BENCH=ON >/dev/null
  cmake --build "$build" -j6 --target labels bench_screen_trace bench_curses_replay \
    bench_startup bench_clear_screen bench_write_bytes bench_print_server \
    bench_key_latency bench_raw_echo bench_curses_editor >/dev/null
}

work=$(mktemp -d /tmp/labels-bench-XXXXXX)
trap 'rm -rf "$work"' EXIT
table=$work/table.tsv

row() {  # measure ours reference floor
  local ratio_ref=- ratio_floor=-
  [[ $3 != - && $3 != 0 ]] && ratio_ref=$(awk -v a="$2" -v b="$3" 'BEGIN{printf "%.2f", a/b}')
  [[ $4 != - && $4 != 0 ]] && ratio_floor=$(awk -v a="$2" -v b="$4" 'BEGIN{printf "%.2f", a/b}')
  printf '%s\t%s\t%s\t%s\t%s\t%s\n' "$1" "$2" "$3" "$4" "$ratio_ref" "$ratio_floor" >>"$table"
}

median() { sort -n | awk '{v[NR]=$1} END{print v[int((NR+1)/2)]}'; }

# 1. Terminal bytes per scenario: ours in-process through the real
# renderer, curses in a pty, the floor from the changed cells.
screen_bytes() {
  "$build/bench/bench_screen_trace" "$work/frames" "$work/ours-bytes.txt" >"$work/ours.tsv"
  TERM=xterm-256color "$build/bench/bench_curses_replay" "$work/frames" >"$work/curses.tsv" ||
    echo "warning: the curses screens differ from ours at some step (column 'same' of curses.tsv)" >&2
  awk -F'\t' 'NR==FNR {if (FNR>1) curses[$1]=$2; next}
    FNR>1 && $2 != "-" {
      if (!($2 in steps)) order[++groups]=$2
      steps[$2]++; ours[$2]+=$4; floor[$2]+=$5; ref[$2]+=curses[$1]
    }
    END {for (i=1; i<=groups; i++) {g=order[i]
      printf "bytes: %s (%d step%s)\t%d\t%d\t%d\n", g, steps[g], (steps[g] > 1 ? "s" : ""), ours[g], ref[g], floor[g]}}' \
    "$work/curses.tsv" "$work/ours.tsv" |
    while IFS=$'\t' read -r name ours ref floor; do row "$name" "$ours" "$ref" "$floor"; done
}

make_script() {  # 0 blanks; per label 4 lines, y (print), n (not again), y (another); x at the end
  awk -v n="$labels_count" 'BEGIN {
    printf "0\r"
    for (i = 1; i <= n; i++) {
      printf "ACME Widgets Ltd\rUnit %05d, Dock 7\r12 High Street\rSpringfield 40213\ry\rn\r", i
      printf (i < n ? "y\r" : "x\r")
    }}' >"$work/script"
}

run_ours() { : >"$work/ours.prn"; LABELS_PRINTER=$work/ours.prn "$build/labels" <"$work/script" >"$work/transcript"; }
run_dd() { : >"$work/dd.prn"; dd if="$work/printer-stream" of="$work/dd.prn" bs=1 status=none; }
run_write() { : >"$work/write.prn"; "$build/bench/bench_write_bytes" "$work/printer-stream" "$work/write.prn"; }

elapsed_ms() {
  local start=$EPOCHREALTIME
  "$@"
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN{printf "%.1f", (b-a)*1000}'
}

peak_kib() { /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null; cat "$work/rss"; }

# Counts with perf where the kernel lets it, else with strace.
syscalls() {  # prints: total writes
  local out=$work/sys
  if perf stat -x, -e raw_syscalls:sys_enter true >/dev/null 2>&1; then
    perf stat -x, -o "$out" -e raw_syscalls:sys_enter,syscalls:sys_enter_write "$@" >/dev/null
    awk -F, '/raw_syscalls/{t=$1} /sys_enter_write/{w=$1} END{print t, w}' "$out"
  else
    strace -c -f -o "$out" "$@" >/dev/null
    awk '$NF=="write"{w=$4} $NF=="total"{t=$4} END{print t, w}' "$out"
  fi
}

batch() {
  make_script
  run_ours
  cp "$work/ours.prn" "$work/printer-stream"
  local i ours=() dd=() write=()
  for ((i = 0; i < batch_runs; i++)); do
    ours+=("$(elapsed_ms run_ours)")
    dd+=("$(elapsed_ms run_dd)")
    write+=("$(elapsed_ms run_write)")
  done
  cmp -s "$work/dd.prn" "$work/ours.prn" && cmp -s "$work/write.prn" "$work/ours.prn" ||
    { echo "the floors did not copy the printer stream" >&2; exit 1; }
  local n=$labels_count
  row "batch $n labels: wall ms (median of $batch_runs)" \
    "$(printf '%s\n' "${ours[@]}" | median)" "$(printf '%s\n' "${dd[@]}" | median)" \
    "$(printf '%s\n' "${write[@]}" | median)"
  local so sd sw
  read -r -a so < <(syscalls bash -c 'LABELS_PRINTER='"$work/ours.prn"' "$0" <"$1" >"$2"' \
                      "$build/labels" "$work/script" "$work/transcript")
  read -r -a sd < <(syscalls dd if="$work/printer-stream" of="$work/dd.prn" bs=1 status=none)
  read -r -a sw < <(syscalls "$build/bench/bench_write_bytes" "$work/printer-stream" "$work/write.prn")
  row "batch $n labels: system calls" "${so[0]}" "${sd[0]}" "${sw[0]}"
  row "batch $n labels: write calls" "${so[1]}" "${sd[1]}" "${sw[1]}"
  : >"$work/ours.prn"
  row "batch $n labels: peak RSS KiB" \
    "$(LABELS_PRINTER=$work/ours.prn peak_kib "$build/labels" <"$work/script")" \
    "$(peak_kib dd if="$work/printer-stream" of="$work/dd.prn" bs=1 status=none)" -
  printf '%s\n' "$(wc -c <"$work/printer-stream")" >"$work/stream-size"
}

make_list() {  # the batch's labels as a text list
  awk -v n="$labels_count" 'BEGIN {
    for (i = 1; i <= n; i++) {
      printf "ACME Widgets Ltd\nUnit %05d, Dock 7\n12 High Street\nSpringfield 40213\n\n", i
    }}' >"$work/list.txt"
}

run_list() { : >"$work/list.prn"; LABELS_PRINTER=$work/list.prn "$build/labels" --list "$work/list.txt" 2>/dev/null; }

# The same labels as the batch, from a list file: the same printer stream.
list_batch() {
  make_list
  run_list
  cmp -s "$work/list.prn" "$work/printer-stream" ||
    { echo "the list run printed another stream than the dialogue" >&2; exit 1; }
  local i ours=() write=()
  for ((i = 0; i < batch_runs; i++)); do
    ours+=("$(elapsed_ms run_list)")
    write+=("$(elapsed_ms run_write)")
  done
  local n=$labels_count
  row "list $n labels: wall ms (median of $batch_runs)" \
    "$(printf '%s\n' "${ours[@]}" | median)" - "$(printf '%s\n' "${write[@]}" | median)"
  local so sw
  read -r -a so < <(syscalls bash -c 'LABELS_PRINTER='"$work/list.prn"' "$0" --list "$1" 2>/dev/null' \
                      "$build/labels" "$work/list.txt")
  read -r -a sw < <(syscalls "$build/bench/bench_write_bytes" "$work/printer-stream" "$work/write.prn")
  row "list $n labels: system calls" "${so[0]}" - "${sw[0]}"
  row "list $n labels: write calls" "${so[1]}" - "${sw[1]}"
}

# The same run to a print server on loopback, against the capture file.
socket_printer() {
  "$build/bench/bench_print_server" "$work/port" "$work/socket.prn" &
  local server=$!
  while [[ ! -s $work/port ]]; do sleep 0.01; done
  local uri=socket://127.0.0.1:$(cat "$work/port")
  run_socket() { LABELS_PRINTER=$uri "$build/labels" <"$work/script" >"$work/transcript"; }
  local i socket=() file=()
  for ((i = 0; i < batch_runs; i++)); do
    socket+=("$(elapsed_ms run_socket)")
    file+=("$(elapsed_ms run_ours)")
  done
  kill "$server"
  wait "$server" 2>/dev/null || true
  cmp -s "$work/socket.prn" "$work/ours.prn" ||
    { echo "the print server did not get the printer stream" >&2; exit 1; }
  row "batch $labels_count labels to socket:// on loopback: wall ms (median of $batch_runs)" \
    "$(printf '%s\n' "${socket[@]}" | median)" "$(printf '%s\n' "${file[@]}" | median)" -
}

# 2. Key to echo on a pty, and CPU per key: ours, an ncurses line editor,
# a raw echo. The programs take turns, each round; the median round counts.
latency() {
  local round kind program
  for ((round = 0; round < latency_rounds; round++)); do
    for kind in labels editor echo; do
      case $kind in
        labels) program=$build/labels ;;
        editor) program=$build/bench/bench_curses_editor ;;
        echo) program=$build/bench/bench_raw_echo ;;
      esac
      "$build/bench/bench_key_latency" "$kind" "$latency_keys" "$program" >>"$work/latency-$kind"
    done
  done
  local scenario column name
  while IFS= read -r scenario; do
    for column in 2 3 4; do
      case $column in
        2) name="key to echo, median us: $scenario" ;;
        3) name="key to echo, p99 us: $scenario" ;;
        4) name="CPU per key, us: $scenario" ;;
      esac
      row "$name" "$(awk -F'\t' -v s="$scenario" -v c=$column '$1==s {print $c}' "$work/latency-labels" | median)" \
        "$(awk -F'\t' -v s="$scenario" -v c=$column '$1==s {print $c}' "$work/latency-editor" | median)" \
        "$(awk -F'\t' -v s="$scenario" -v c=$column '$1==s {print $c}' "$work/latency-echo" | median)"
    done
  done < <(cut -f1 "$work/latency-labels" | awk '!seen[$0]++')
}

startup() {
  local ours floor
  "$build/bench/bench_startup" "$startup_runs" "$root/$build/labels" \
    "$root/$build/bench/bench_clear_screen" >"$work/startup"
  read -r _ ours_us ours_kib < <(sed -n 1p "$work/startup")
  read -r _ floor_us floor_kib < <(sed -n 2p "$work/startup")
  row "start-up to clear-screen, us (median of $startup_runs)" "${ours_us%.*}" - "${floor_us%.*}"
  row "start-up: peak RSS KiB at first screen" "$ours_kib" - "$floor_kib"
}

print_table() {
  {
    printf 'measure\tours\treference\tfloor\tours/ref\tours/floor\n'
    cat "$table"
  } | column -t -s $'\t'
  cat <<EOF

bytes:    terminal bytes written for the scenario, TERM=xterm-256color, 80x25, UTF-8.
          ours = labels in-process, the real renderer behind a counting display;
          reference = an ncurses program making the same screens in a pty, one
          refresh per step, the insert cursor its normal one; floor = UTF-8 bytes
          of the cells that differ after each step. "start-up strings": what
          taking the terminal writes (ncurses: its first refresh but the clear,
          which counts with the first screen).
keys:     key to echo on a pty, $latency_keys keys a scenario, the median of
          $latency_rounds rounds; reference = an ncurses line editor, one refresh a key;
          floor = a raw program that writes back each byte it reads. CPU per key:
          user + system time of the keys (all keys of the loop: for Backspace,
          half are the character typed again), from wait4.
batch:    $labels_count labels from redirected input, printer to a capture file
          ($(cat "$work/stream-size") bytes); reference = dd bs=1 of the same stream
          (a read and a write per byte); floor = one write per byte, nothing else.
list:     the same labels from a text list (labels --list), the same printer
          stream and floor; its target is 1.1x the floor.
socket:   the same batch run to a raw print server on 127.0.0.1 (a program that
          keeps what it receives); reference = the run to the capture file.
start-up: fork to the first clear-screen byte read from a pty; floor = a
          program that only writes the clear-screen.
machine:  $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(date +%F)
EOF
}

install_missing
build_all
screen_bytes
latency
batch
list_batch
socket_printer
startup
print_table
