#!/usr/bin/env bash
# cpack -G DEB builds a package that holds the program, its compressed
# manual page, its bash completion, the copyright file and the changelog
# and nothing else, with the control fields a Debian tool needs, and that
# lintian finds no error in.
set -euo pipefail
cpack=$1 build=$2 page=$3 version=$4
for tool in dpkg-deb lintian; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done

out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$out" >"$out/log" 2>&1 ||
  { cat "$out/log" >&2; exit 1; }
debs=("$out"/labels_*.deb)
deb=${debs[0]}
[[ -f $deb ]] || { echo "no package in $out" >&2; exit 1; }

files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { print $1, $NF }' | sort)
expected=$'-rw-r--r-- ./usr/share/man/man1/labels.1.gz\n-rwxr-xr-x ./usr/bin/labels
-rw-r--r-- ./usr/share/doc/labels/copyright\n-rw-r--r-- ./usr/share/doc/labels/changelog.gz
-rw-r--r-- ./usr/share/bash-completion/completions/labels'
expected=$(sort <<<"$expected")
[[ $files == "$expected" ]] || { printf 'package holds:\n%s\n' "$files" >&2; exit 1; }

field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == labels ]]
[[ $(field Version) == "$version" ]]
[[ $(field Section) == utils ]]
[[ $(field Maintainer) == *'<'*'@'*'>' ]]
[[ $(field Depends) == *libc6* ]] || { echo "Depends: $(field Depends)" >&2; exit 1; }

dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/man/man1/labels.1.gz | gzip -dc | cmp - "$page"

member() { dpkg-deb --fsys-tarfile "$deb" | tar -xO "$1"; }
copyright=$(member ./usr/share/doc/labels/copyright)
[[ $copyright == *'licence of labels is not yet chosen'* ]] || { echo "copyright: $copyright" >&2; exit 1; }
changelog=$(member ./usr/share/doc/labels/changelog.gz | gzip -dc)
[[ $changelog == "labels ($version) "* ]] || { echo "changelog: $changelog" >&2; exit 1; }

lintian --fail-on error "$deb" >"$out/lintian" 2>&1 || { cat "$out/lintian" >&2; exit 1; }
