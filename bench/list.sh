#!/usr/bin/env bash
# The list mode's figures as the list grows: labels --list to a capture
# file and to a raw print server on loopback, against awk | iconv making
# the same bytes and cat copying them, with the peak memory of each; the
# peak memory from standard input; the dialogue's printer writes a label.
# Not part of the tests. Every row of a size is measured in one run.
#
#   bench/list.sh [BUILD_DIR]   BUILD_DIR (default build-bench) must hold
#                               labels and bench/bench_print_server (Release).
#   LIST_COUNTS="10000 100000 1000000" and RUNS=3 change the defaults.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-${BUILD_DIR:-build-bench}}
counts=${LIST_COUNTS:-10000 100000 1000000}
runs=${RUNS:-3}
labels=$build/labels
server=$build/bench/bench_print_server
[[ -x $labels && -x $server ]] || { echo "build $build first (labels, bench_print_server)" >&2; exit 2; }

work=$(mktemp -d /tmp/labels-list-bench-XXXXXX)
server_pid=
cleanup() {
  [[ -n $server_pid ]] && kill "$server_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

# Four lines a label, one of them not ASCII, so that the conversion counts.
make_list() {
  awk -v n="$1" 'BEGIN {
    for (i = 1; i <= n; i++)
      printf "Müller & Söhne GmbH\nUnit %07d, Dock 7\n12 Hauptstraße\n40213 Düsseldorf\n\n", i
  }' >"$work/list.txt"
}

# The printer stream of a text list, made by standard tools: each label's
# four lines and two empty ones, CR LF, in code page 437.
reference() {
  awk 'BEGIN { RS = ""; FS = "\n" }
    { for (i = 1; i <= 4; i++) printf "%s\r\n", (i <= NF ? $i : ""); printf "\r\n\r\n" }' \
    "$work/list.txt" | iconv -f UTF-8 -t CP437 >"$work/ref.prn"
}
floor() { cat "$work/ref.prn" >"$work/cat.prn"; }
to_file() { : >"$work/ours.prn"; LABELS_PRINTER=$work/ours.prn "$labels" --list "$work/list.txt" 2>/dev/null; }
from_stdin() { : >"$work/ours.prn"; LABELS_PRINTER=$work/ours.prn "$labels" --list - <"$work/list.txt" 2>/dev/null; }
to_socket() { LABELS_PRINTER=$uri "$labels" --list "$work/list.txt" 2>/dev/null; }

seconds() {  # the median wall time of RUNS runs of a command
  local i start all=()
  for ((i = 0; i < runs; i++)); do
    start=$EPOCHREALTIME
    "$@"
    all+=("$(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }')")
  done
  printf '%s\n' "${all[@]}" | sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'
}

peak_mib() {  # the peak resident memory of a command, MiB
  /usr/bin/time -f %M -o "$work/rss" "$@" >/dev/null 2>&1
  awk '{ printf "%.1f", $1 / 1024 }' "$work/rss"
}

start_server() {
  rm -f "$work/port"
  "$server" "$work/port" "$work/socket.prn" >/dev/null 2>&1 &
  server_pid=$!
  while [[ ! -s $work/port ]]; do sleep 0.01; done
  uri=socket://127.0.0.1:$(cat "$work/port")
}

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }'; }

# The dialogue with redirected input: how many write() calls reach the
# printer a label (six print statements a label).
dialogue_writes() {
  local n=$1
  awk -v n="$n" 'BEGIN { printf "0\r"
    for (i = 1; i <= n; i++) {
      printf "ACME Widgets Ltd\rUnit %05d, Dock 7\r12 High Street\rSpringfield 40213\ry\rn\r", i
      printf (i < n ? "y\r" : "x\r") } }' >"$work/script"
  : >"$work/dialogue.prn"
  LABELS_PRINTER=$work/dialogue.prn strace -f -qq -e trace=write,writev -P "$work/dialogue.prn" \
    -o "$work/trace" "$labels" <"$work/script" >/dev/null
  awk -v n="$n" 'END { printf "%.1f", NR / n }' "$work/trace"
}

start_server
{
  printf 'labels\tfile s\tawk|iconv s\tcat s\tfile/awk\tsocket s\tsocket/file\t'
  printf 'RSS file MiB\tRSS stdin MiB\tRSS pipe MiB\tRSS awk|iconv MiB\tRSS cat MiB\tlist MiB\n'
  for n in $counts; do
    make_list "$n"
    reference
    to_file
    cmp -s "$work/ours.prn" "$work/ref.prn" ||
      { echo "labels printed other bytes than awk | iconv for $n labels" >&2; exit 1; }
    rm -f "$work/socket.prn"
    to_socket
    for ((wait = 0; wait < 200; wait++)); do  # the server writes its file once the connection ends
      [[ -f $work/socket.prn && $(wc -c <"$work/socket.prn") == $(wc -c <"$work/ref.prn") ]] && break
      sleep 0.05
    done
    cmp -s "$work/socket.prn" "$work/ref.prn" ||
      { echo "the print server did not get the same bytes for $n labels" >&2; exit 1; }
    t_file=$(seconds to_file)
    t_ref=$(seconds reference)
    t_cat=$(seconds floor)
    t_socket=$(seconds to_socket)
    m_file=$(LABELS_PRINTER=$work/ours.prn peak_mib "$labels" --list "$work/list.txt")
    : >"$work/ours.prn"
    m_stdin=$(LABELS_PRINTER=$work/ours.prn peak_mib "$labels" --list - <"$work/list.txt")
    : >"$work/ours.prn"
    m_pipe=$(LABELS_PRINTER=$work/ours.prn peak_mib bash -c 'cat "$1" | "$2" --list -' _ "$work/list.txt" "$labels")
    m_ref=$(peak_mib bash -c 'awk "BEGIN{RS=\"\";FS=\"\\n\"} {for(i=1;i<=4;i++) printf \"%s\\r\\n\", (i<=NF?\$i:\"\"); printf \"\\r\\n\\r\\n\"}" "$1" | iconv -f UTF-8 -t CP437' _ "$work/list.txt")
    m_cat=$(peak_mib cat "$work/ref.prn")
    size=$(awk -v b="$(wc -c <"$work/list.txt")" 'BEGIN { printf "%.1f", b / 1048576 }')
    printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "$n" "$t_file" "$t_ref" "$t_cat" \
      "$(ratio "$t_file" "$t_ref")" "$t_socket" "$(ratio "$t_socket" "$t_file")" \
      "$m_file" "$m_stdin" "$m_pipe" "$m_ref" "$m_cat" "$size"
  done
} | column -t -s $'\t'

# A list of one-character labels, and one that is not text at all.
odd_lists() {
  awk 'BEGIN { for (i = 0; i < 12500000; i++) printf "x\n\n" }' >"$work/list.txt"
  : >"$work/ours.prn"
  echo "50 MB of one-character labels: peak RSS $(LABELS_PRINTER=$work/ours.prn peak_mib "$labels" --list "$work/list.txt") MiB"
  local start=$EPOCHREALTIME status=0
  # Bounded: a build that reads a list whole would take all memory here.
  (ulimit -v 4194304; LABELS_PRINTER=$work/ours.prn timeout 60 "$labels" --list /dev/zero) 2>"$work/zero" ||
    status=$?
  echo "/dev/zero as the list: status $status after $(awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN { printf "%.3f", b - a }') s: $(head -c 120 "$work/zero")"
}

echo
echo "dialogue, redirected input, 10000 labels: $(dialogue_writes 10000) printer write() calls a label"
odd_lists
cat <<EOF

file:     labels --list LIST with LABELS_PRINTER a capture file; awk|iconv: awk making the
          printer stream of the list (CR LF, four lines and two empty a label) through
          iconv -t CP437 into a file; cat: cat of those bytes into a file. Wall seconds,
          median of $runs runs; the list file is in the page cache (each was read just before).
socket:   the same run to a raw print server on 127.0.0.1 (bench_print_server).
RSS:      peak resident set (GNU time %M); stdin: labels --list - <LIST (a regular file, read
          twice); pipe: cat LIST | labels --list - (kept as read, the larger of the two programs).
machine:  $(nproc) cores, $(lscpu | sed -n 's/^Model name: *//p' | head -1), $(date -u '+%F %H:%M UTC')
EOF
