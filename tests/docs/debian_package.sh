#!/usr/bin/env bash
# cpack -G DEB builds a package that holds the program and its compressed
# manual page and nothing else, with the control fields a Debian tool needs.
set -euo pipefail
cpack=$1 build=$2 page=$3 version=$4
command -v dpkg-deb >/dev/null || { echo "dpkg-deb is not installed" >&2; exit 77; }

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/log" 2>&1 ||
  { cat "$out/log" >&2; exit 1; }
debs=("$out"/labels_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || { echo "no package in $out" >&2; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $NF }' | sort)
expected=$'-rw-r--r-- ./usr/share/man/man1/labels.1.gz\n-rwxr-xr-x ./usr/bin/labels'
expected=$(sort <<<"$expected")
[[ $files == "$expected" ]] || { printf 'package holds:\n%s\n' "$files" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == labels ]]
[[ $(field Version) == "$version" ]]
[[ $(field Section) == utils ]]
[[ $(field Maintainer) == *'<'*'@'*'>' ]]
[[ $(field Depends) == *libc6* ]] || { echo "Depends: $(field Depends)" >&2; exit 1; }

dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/labels.1.gz | gzip -dc | cmp - "$page"
