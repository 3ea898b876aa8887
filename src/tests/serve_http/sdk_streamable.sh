#!/usr/bin/env bash
# The official MCP TypeScript SDK client against `vorn serve` over
# Streamable HTTP: connects, lists and calls tools, and receives the log
# notification pushed for a denied call.
set -euo pipefail
vorn_exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="${VORN_SOURCE_DIR:-$(cd "$here/../../.." && pwd)}"
sdk_dir="$("$source_dir/scripts/npm-peer" @modelcontextprotocol/sdk@1.25.2)"
. "$here/start_vorn.sh"
start_vorn "$vorn_exe" streamable
trap stop_vorn EXIT
grep -qF "vorn: serving MCP over Streamable HTTP on 127.0.0.1:$PORT (/mcp)" "$SCRATCH/stderr"
SDK_DIR="$sdk_dir" MCP_URL="$BASE/mcp" WORKSPACE="$SCRATCH/ws" node "$here/sdk_streamable.cjs"
