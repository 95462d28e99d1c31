#!/usr/bin/env bash
# cmake --install puts the built program and the manual page where man and
# the shell look for them.
set -euo pipefail
cmake=$1 build=$2 program=$3 page=$4 bindir=$5 mandir=$6
command -v man >/dev/null || { echo "man is not installed" >&2; exit 77; }

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest "$cmake" --install "$build" >"$dest/log" || { cat "$dest/log" >&2; exit 1; }

[[ -x $dest$bindir/labels ]] || { echo "no executable $bindir/labels" >&2; exit 1; }
cmp "$dest$bindir/labels" "$program"
cmp "$dest$mandir/man1/labels.1" "$page"
found=$(MANPATH=$dest$mandir man -w labels)
[[ $found == "$dest$mandir/man1/labels.1" ]] || { echo "man finds '$found'" >&2; exit 1; }
