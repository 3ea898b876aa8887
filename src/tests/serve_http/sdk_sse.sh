#!/usr/bin/env bash
# The official MCP TypeScript SDK client against `vorn serve` over HTTP+SSE
# (SSEClientTransport): connects through the endpoint event, lists and calls
# tools. Skipped (exit 77) when the pinned SDK cannot be installed.
set -euo pipefail
vorn_exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="${VORN_SOURCE_DIR:-$(cd "$here/../../.." && pwd)}"
command -v node >/dev/null || { echo "skipped: node is not installed"; exit 77; }
sdk_dir="$("$source_dir/scripts/npm-peer" @modelcontextprotocol/sdk@1.25.2)" ||
  { echo "skipped: @modelcontextprotocol/sdk@1.25.2 could not be installed"; exit 77; }
. "$here/start_vorn.sh"
start_vorn "$vorn_exe" sse
trap stop_vorn EXIT
grep -qF "vorn: serving MCP over HTTP+SSE on 127.0.0.1:$PORT" "$SCRATCH/stderr"
SDK_DIR="$sdk_dir" SSE_URL="$BASE/sse" WORKSPACE="$SCRATCH/ws" node "$here/sdk_sse.cjs"
