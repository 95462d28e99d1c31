#!/usr/bin/env bash
# The manual page formats without a single warning on the devices man uses,
# and its NAME line is one that whatis and apropos can index.
set -euo pipefail
page=$1
for tool in groff lexgrog; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 77; }
done

for device in utf8 ascii; do
  if ! warnings=$(groff -man -ww -t -T"$device" "$page" 2>&1 >/dev/null) || [[ -n $warnings ]]; then
    echo "groff -T$device: ${warnings:-failed}" >&2
    exit 1
  fi
done

name=$(lexgrog "$page") || { echo "lexgrog cannot parse the NAME section" >&2; exit 1; }
[[ $name == *': "labels - '* ]] || { echo "unexpected NAME line: $name" >&2; exit 1; }

# Nothing wider than an 80-column terminal, tables included.
command -v man >/dev/null || { echo "man is not installed" >&2; exit 77; }
export LC_ALL=C.UTF-8
wide=0
while IFS= read -r line; do
  if ((${#line} > 80)); then
    echo "wider than 80 columns: $line" >&2
    wide=1
  fi
done < <(MANWIDTH=80 man -l "$page" 2>/dev/null)
exit "$wide"
