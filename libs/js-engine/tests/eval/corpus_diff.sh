#!/bin/sh
# Runs every corpus script under js-run and under node and compares the
# console output (js-run's last line, the outcome text, is left out).
# Usage: corpus_diff.sh JS_RUN CORPUS_DIR
js_run=$1
dir=$2
# Without node there is nothing to compare with: exit 77, which ctest
# reports as skipped.
if ! command -v node >/dev/null 2>&1; then
  echo "node not found; skipping"
  exit 77
fi
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
status=0
for f in "$dir"/*.js; do
  "$js_run" "$f" > "$tmp/ours.all" 2>&1
  sed '$d' "$tmp/ours.all" > "$tmp/ours"
  node "$f" > "$tmp/node" 2>&1
  if ! cmp -s "$tmp/ours" "$tmp/node"; then
    echo "mismatch: $f"
    diff "$tmp/node" "$tmp/ours"
    status=1
  fi
done
exit $status
