# Sourced by the HTTP serve scripts: starts `vorn serve` over HTTP on a free
# loopback port in a scratch workspace. Sets PORT, BASE, VORN_PID, SCRATCH.
#   start_vorn VORN_EXE MODE
start_vorn() {
  SCRATCH="$(mktemp -d "${TMPDIR:-/tmp}/vorn-serve-http-XXXXXX")"
  mkdir "$SCRATCH/ws"
  local tries
  for tries in 1 2 3 4 5; do
    PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    env -u VORN_PROFILE -u VORN_POLICY_FILE -u VORN_MAX_CALLS -u VORN_MAX_CALLS_PER_TOOL -u VORN_RATE_PER_MIN \
      -u VORN_AUDIT_KEY -u VORN_AUDIT_KEY_FILE -u VORN_TLS_CERT -u VORN_TLS_KEY \
      VORN_HTTP_ADDR="127.0.0.1:$PORT" VORN_HTTP_MODE="$2" VORN_WORKSPACE="$SCRATCH/ws" \
      VORN_AUDIT_DB="$SCRATCH/audit.db" "$1" serve 2>"$SCRATCH/stderr" </dev/null &
    VORN_PID=$!
    BASE="http://127.0.0.1:$PORT"
    local i
    for i in $(seq 1 300); do
      if ! kill -0 "$VORN_PID" 2>/dev/null; then break; fi
      if curl -s -o /dev/null --max-time 2 "$BASE/nothing-here"; then return 0; fi
      sleep 0.1
    done
    kill "$VORN_PID" 2>/dev/null
    wait "$VORN_PID" 2>/dev/null
  done
  echo "vorn serve did not come up: $(cat "$SCRATCH/stderr")" >&2
  return 1
}
stop_vorn() {
  kill "$VORN_PID" 2>/dev/null || true
  wait "$VORN_PID" 2>/dev/null || true
  rm -rf "$SCRATCH"
}
