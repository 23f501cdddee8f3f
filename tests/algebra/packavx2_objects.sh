#!/bin/sh
# The AVX2 walk kept to its own object: that object defines no weak, unique or inline symbol (the
# linker keeps one copy of such a symbol for the whole program, and an AVX2 copy would stop the
# program where AVX2 is missing) and no global one but its entry WIDEPAIRS; and no other object of
# the library holds AVX2 code. Given: the library's objects, separated by ';' in one argument.
set -eu
IFS=';'
avx=""
others=""
for o in $1; do
  case "$o" in
    *packavx2.cpp.o) avx="$o" ;;
    *) others="$others;$o" ;;
  esac
done
[ -n "$avx" ] || { echo "no object of packavx2.cpp among the library's objects" >&2; exit 1; }
IFS=' 
'
# The sanitizers' own symbols left out: they are the runtime's, not the program's.
defined=$(nm -C "$avx" | awk '$2 ~ /^[A-TV-Zuvw]$/ && $3 !~ /^_*(asan|odr_asan|sancov|ubsan)/ { $1 = ""; print }')
echo "$defined" | awk '$1 ~ /^[VvWwu]$/ { bad = 1; print "shared symbol of the AVX2 object:", $0 } END { exit bad }' >&2
extra=$(echo "$defined" | awk '$1 ~ /^[A-Z]$/ && $2 !~ /^WIDEPAIRS\(/')
[ -z "$extra" ] || { echo "global symbols of the AVX2 object besides WIDEPAIRS: $extra" >&2; exit 1; }
IFS=';'
for o in $others; do
  [ -n "$o" ] || continue
  if objdump -d "$o" | grep -q '%ymm'; then
    echo "AVX2 code outside packavx2.cpp: $o" >&2
    exit 1
  fi
done
echo "the AVX2 walk shares no symbol: $(echo "$defined" | grep -c .) defined, $(echo "$others" | tr ';' '\n' | grep -c .) other objects without AVX2 code"
