#!/bin/sh
# Prints the Unicode characters of bytes 0x80-0xFF of each code page, as
# iconv knows them, in the form of src/text/code_page_tables.inc. Code page
# 858 is 850 with the euro sign in place of the dotless i at 0xD5.
set -eu

table() {  # NAME ICONV-CODESET [BYTE CODE-POINT]
  name=$1 codeset=$2 patch_byte=${3:-} patch_code=${4:-}
  printf 'constexpr HighHalf k%s{\n' "$name"
  byte=128
  while [ "$byte" -le 255 ]; do
    line="   "
    for _ in 1 2 3 4 5 6 7 8; do
      if [ "$byte" = "$patch_byte" ]; then
        code=$patch_code
      else
        code=$(printf "\\$(printf '%03o' "$byte")" | iconv -f "$codeset" -t UTF-32BE |
               od -An -tx1 | tr -d ' \n' | sed 's/^0*//')
        code=$(printf '%04X' "0x${code:-0}")
      fi
      line="$line 0x$code,"
      byte=$((byte + 1))
    done
    printf '%s\n' "$line"
  done
  printf '};\n\n'
}

printf '// Made by scripts/code_page_tables.sh from iconv; do not edit.\n\n'
table Cp850 CP850
table Cp858 CP850 213 20AC
table Cp852 CP852
table Cp866 CP866
