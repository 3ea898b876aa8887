#!/usr/bin/env bash
# `vorn serve` over HTTP+SSE driven with curl: the event stream, the
# handshake, tools/list and a denied tools/call, answered on the stream.
set -euo pipefail
vorn_exe="$1"
here="$(cd "$(dirname "$0")" && pwd)"
. "$here/start_vorn.sh"
start_vorn "$vorn_exe" sse
STREAM=
trap '[ -n "$STREAM" ] && kill $STREAM 2>/dev/null; stop_vorn' EXIT
grep -qF "vorn: serving MCP over HTTP+SSE on 127.0.0.1:$PORT" "$SCRATCH/stderr"
post() {
  curl -s -o /dev/null -w '%{http_code}' --max-time 30 -H 'content-type: application/json' --data-binary "$1" \
    "$BASE/messages"
}
wait_for() {
  for _ in $(seq 1 300); do grep -qF -- "$1" "$SCRATCH/events" 2>/dev/null && return 0; sleep 0.1; done
  echo "FAIL: '$1' never arrived; stream: $(cat "$SCRATCH/events")" >&2
  return 1
}
curl -s -N -o "$SCRATCH/events" --max-time 120 "$BASE/sse" &
STREAM=$!
for _ in $(seq 1 100); do [ "$(post '{"jsonrpc":"2.0","method":"notifications/initialized"}')" != 428 ] && break; sleep 0.1; done
# That stray notification ended the first session (a handshake breach); the
# stream ends with it. Open a fresh one for the real flow.
wait "$STREAM" || true
curl -s -N -o "$SCRATCH/events" --max-time 120 "$BASE/sse" &
STREAM=$!
code=428
for _ in $(seq 1 100); do
  code=$(post '{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}}')
  [ "$code" != 428 ] && [ "$code" != 409 ] && break
  sleep 0.1
done
[ "$code" = 202 ] || { echo "FAIL initialize: $code" >&2; exit 1; }
# The stream opens by naming where to post, then carries the answer. Read the
# head only once the answer has arrived: before that the file may hold just
# the endpoint event.
wait_for '"serverInfo":{"name":"vorn","version":"0.1.0"}'
[ "$(head -c 39 "$SCRATCH/events")" = $'event: endpoint\ndata: /messages\n\ndata: ' ] ||
  { echo "FAIL: the stream does not open with the endpoint event: $(cat "$SCRATCH/events")" >&2; exit 1; }
[ "$(post '{"jsonrpc":"2.0","method":"notifications/initialized"}')" = 202 ]
[ "$(post '{"jsonrpc":"2.0","id":2,"method":"tools/list"}')" = 202 ]
wait_for '"name":"write_file"'
[ "$(post '{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"write_file","arguments":{"path":"x","content":"y"}}}')" = 202 ]
wait_for '"id":3,"jsonrpc":"2.0","result":{"content":[{"text":"denied: write_file — missing_capability:fs.write","type":"text"}],"isError":true}}'
if grep -q 'notifications/message' "$SCRATCH/events"; then echo "FAIL: notification over HTTP+SSE" >&2; exit 1; fi
[ ! -e "$SCRATCH/ws/x" ]
echo "ok   HTTP+SSE flow: initialize, tools/list, denied tools/call"
