#!/usr/bin/env bash
# cmake --install puts the built program, stripped, the manual page and
# the bash completion where man, the shell and bash-completion look for
# them, and lists each in install_manifest.txt for an uninstall.
set -euo pipefail
cmake=$1 build=$2 program=$3 page=$4 bindir=$5 mandir=$6 completion=$7 completiondir=$8
for tool in man strip readelf; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done

dest=$(mktemp -d)
trap 'rm -rf "$dest"' EXIT
DESTDIR=$dest "$cmake" --install "$build" >"$dest/log" || { cat "$dest/log" >&2; exit 1; }

[[ -x $dest$bindir/labels ]] || { echo "no executable $bindir/labels" >&2; exit 1; }
strip -o "$dest/stripped" "$program"
cmp "$dest$bindir/labels" "$dest/stripped"
if readelf -S "$dest$bindir/labels" | grep -qE '\.(symtab|debug_)'; then
  echo "the installed program keeps symbols" >&2
  exit 1
fi
cmp "$dest$mandir/man1/labels.1" "$page"
found=$(MANPATH=$dest$mandir man -w labels)
[[ $found == "$dest$mandir/man1/labels.1" ]] || { echo "man finds '$found'" >&2; exit 1; }
cmp "$dest$completiondir/labels" "$completion"
for installed in "$bindir/labels" "$mandir/man1/labels.1" "$completiondir/labels"; do
  grep -qxF "$installed" "$build/install_manifest.txt" ||
    { echo "install_manifest.txt lacks $installed" >&2; exit 1; }
done
