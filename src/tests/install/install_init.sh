#!/usr/bin/env bash
# The install rule puts `vorn` in PREFIX/bin, and `vorn init` run from there
# writes that installed path into the harness settings (so the hook keeps
# working whatever the build directory becomes).
set -euo pipefail
build_dir="$1"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vorn-install-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
prefix="$scratch/prefix"
cmake --install "$build_dir" --prefix "$prefix" >"$scratch/install.log"
[ -x "$prefix/bin/vorn" ] || { echo "FAIL: no $prefix/bin/vorn"; cat "$scratch/install.log"; exit 1; }
[ "$(find "$prefix" -type f | wc -l)" = 1 ] || { echo "FAIL: more than vorn installed:"; find "$prefix" -type f; exit 1; }
"$prefix/bin/vorn" --version | grep -q '^vorn 0.1.0'
echo "ok   installed $prefix/bin/vorn"

mkdir "$scratch/project" "$scratch/home"
(cd "$scratch/project" && env -u XDG_CONFIG_HOME HOME="$scratch/home" "$prefix/bin/vorn" init claude-code >"$scratch/init.log")
settings="$scratch/project/.claude/settings.json"
command=$(python3 -c 'import json,sys; print(json.load(open(sys.argv[1]))["hooks"]["PreToolUse"][0]["hooks"][0]["command"])' "$settings")
[ "$command" = "$prefix/bin/vorn hook || exit 2" ] || { echo "FAIL: settings command is '$command'"; cat "$settings"; exit 1; }
echo "ok   vorn init claude-code wrote: $command"
