#!/bin/sh
# Reads script paths, one a line in name order, and prints a fixed slice of
# them: the first of each family (the file name up to its first "_" or ".")
# and one in N after it; all of them when N is 1.
# Usage: ... | slice.sh N
awk -v n="${1:-1}" '{
  name = $0; sub(/.*\//, "", name)
  family = name; sub(/[_.].*/, "", family)
  if (family != last) { last = family; i = 0 }
  if (i++ % n == 0) print
}'
