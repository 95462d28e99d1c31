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
