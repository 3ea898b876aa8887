#!/bin/sh
# Runs every corpus script (TESTS_DIR/*/corpus/*.js, in file-name order)
# under js-run and under node, three at a time, and
# compares the console output (js-run's last line, the outcome text, is left
# out). With N, only a fixed slice runs: the first script of each family (the
# name up to its first "_" or ".") and one in N after it.
# Usage: corpus_diff.sh JS_RUN TESTS_DIR [N]
js_run=$1
dir=$2
slice=${3:-1}
# Without node there is nothing to compare with: exit 77, which ctest
# reports as skipped.
if ! command -v node >/dev/null 2>&1; then
  echo "node not found; skipping"
  exit 77
fi
if [ ! -x "$js_run" ]; then
  echo "$js_run is not built"
  exit 1
fi
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
for f in "$dir"/*/corpus/*.js; do printf '%s\t%s\n' "${f##*/}" "$f"; done |
  sort | cut -f2 | sh "$(dirname "$0")/slice.sh" "$slice" > "$tmp/list"
xargs -P 3 -n 1 sh -c '
  out=$1/$(basename "$2")
  "$0" "$2" > "$out.all" 2>&1
  sed "\$d" "$out.all" > "$out.ours"
  node "$2" > "$out.node" 2>&1
  if ! cmp -s "$out.ours" "$out.node"; then
    echo "mismatch: $2"
    diff "$out.node" "$out.ours"
    exit 1
  fi' "$js_run" "$tmp" < "$tmp/list" || exit 1
echo "$(wc -l < "$tmp/list") corpus scripts match node"
