#!/usr/bin/env bash
# Installs the pinned MCP TypeScript SDK into the test cache and runs the
# run_code client against the given vorn binary over stdio.
set -euo pipefail
vorn_exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
source_dir="${VORN_SOURCE_DIR:-$(cd "$here/../../.." && pwd)}"
sdk_dir="$("$source_dir/scripts/npm-peer" @modelcontextprotocol/sdk@1.25.2)"
scratch="$(mktemp -d "${TMPDIR:-/tmp}/vorn-sdk-run-code-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/ws"
SDK_DIR="$sdk_dir" VORN_EXE="$vorn_exe" WORKSPACE="$scratch/ws" AUDIT_DB="$scratch/audit.db" \
  SCRATCH="$scratch" node "$here/sdk_run_code.cjs"
