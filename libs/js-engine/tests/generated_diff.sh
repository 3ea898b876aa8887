#!/bin/sh
# The generated differentials: each generator (a node script with a fixed
# seed) writes its scripts, which then run under js-run and under node, three
# at a time; the console outputs must match (js-run's last line, the outcome
# text, is left out). Without node the test reports itself skipped (77).
# With N, only a fixed slice of the scripts runs (see slice.sh).
# Usage: generated_diff.sh JS_RUN GENERATOR_DIR [N]
js_run=$1
gen=$2
slice=${3:-1}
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
for g in "$gen"/*.js; do
  node "$g" "$tmp/scripts" || { echo "generator failed: $g"; exit 1; }
done
ls "$tmp"/scripts/*.js | sh "$(dirname "$0")/slice.sh" "$slice" > "$tmp/list"
xargs -P 3 -n 1 sh -c '
  f=$1
  "$0" "$f" > "$f.all" 2>&1
  sed "\$d" "$f.all" > "$f.ours"
  node "$f" > "$f.node" 2>&1
  if ! cmp -s "$f.ours" "$f.node"; then
    echo "mismatch: $(basename "$f") (node first)"
    diff "$f.node" "$f.ours" | head -20
    exit 1
  fi' "$js_run" < "$tmp/list" || exit 1
echo "$(wc -l < "$tmp/list") of $(ls "$tmp"/scripts/*.js | wc -l) generated scripts match node"
