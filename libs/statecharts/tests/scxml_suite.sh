#!/usr/bin/env bash
# Installs the pinned scxml-test-framework package into the test cache and
# runs its configuration-level tests against the engine.
set -euo pipefail
runner="$1"
expectations="$2"
dir=$("${VORN_SOURCE_DIR}/scripts/npm-peer" scxml-test-framework@2.0.0)
exec "$runner" "$dir/node_modules/scxml-test-framework/test" "$expectations"
