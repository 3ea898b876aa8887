#!/usr/bin/env bash
# Walks the answers of both HTTP transports with curl, status by status.
#   MCP_BASE  base URL of a Streamable HTTP server (its handler pushes one
#             log notification per tools/call into the caller's session)
#   SSE_BASE  base URL of an HTTP+SSE server
# The servers' authenticator refuses the token "refuse" and takes any other
# token as the caller's principal.
set -uo pipefail

work=$(mktemp -d)
pids=()
cleanup() {
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  rm -rf "$work"
}
trap cleanup EXIT

fails=0
check() {  # check NAME WANT GOT
  if [ "$2" == "$3" ]; then
    echo "ok   $1"
  else
    echo "FAIL $1: want '$2', got '$3'"
    fails=$((fails + 1))
  fi
}
contains() {  # contains NAME FILE TEXT
  if grep -qF -- "$3" "$2"; then
    echo "ok   $1"
  else
    echo "FAIL $1: '$3' not in: $(head -c 600 "$2")"
    fails=$((fails + 1))
  fi
}
# req METHOD URL [curl args...]: prints the status; body in $work/body,
# headers in $work/head.
req() {
  local m="$1" u="$2"
  shift 2
  curl -s -o "$work/body" -D "$work/head" -w '%{http_code}' -X "$m" --max-time 30 "$@" "$u"
}
post() {  # post URL JSON [curl args...]
  local u="$1" d="$2"
  shift 2
  req POST "$u" -H 'content-type: application/json' --data-binary "$d" "$@"
}
header() {  # header NAME: value of that header in $work/head
  grep -i "^$1:" "$work/head" | head -n1 | cut -d: -f2- | tr -d '\r' | sed 's/^ *//'
}
# wait_for FILE TEXT: up to 20 s for the text to show in a growing file.
wait_for() {
  for _ in $(seq 1 200); do
    grep -qF -- "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

INIT='{"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"curl","version":"1"}}}'
INITED='{"jsonrpc":"2.0","method":"notifications/initialized"}'
LIST='{"jsonrpc":"2.0","id":2,"method":"tools/list"}'
CALL='{"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"echo","arguments":{}}}'

# A message padded to an exact size: a notifications/initialized whose
# params carry filler.
padded() {  # padded SIZE FILE
  python3 - "$1" "$2" <<'EOF'
import sys
size, path = int(sys.argv[1]), sys.argv[2]
head = b'{"jsonrpc":"2.0","method":"notifications/initialized","params":{"pad":"'
tail = b'"}}'
open(path, "wb").write(head + b"x" * (size - len(head) - len(tail)) + tail)
EOF
}
padded 100663296 "$work/exact"
padded 100663297 "$work/over"

echo "== Streamable HTTP"
M="$MCP_BASE/mcp"

check "initialize answers 200" 200 "$(post "$M" "$INIT")"
SID=$(header mcp-session-id)
[[ "$SID" =~ ^[0-9a-f]{32}$ ]] && echo "ok   session id is 32 hex digits" || { echo "FAIL session id '$SID'"; fails=$((fails + 1)); }
contains "initialize result" "$work/body" '"protocolVersion":"2025-11-25"'
check "initialize answer is JSON" "application/json" "$(header content-type)"

check "request before notifications/initialized: 200" 200 "$(post "$M" "$LIST" -H "mcp-session-id: $SID")"
contains "... carries 'session not initialized'" "$work/body" '"reason":"session not initialized"'
contains "... as HandshakeRefused" "$work/body" '"code":-32002'
check "other notification before the handshake: 400" 400 \
  "$(post "$M" '{"jsonrpc":"2.0","method":"notifications/cancelled","params":{}}' -H "mcp-session-id: $SID")"
check "notifications/initialized: 202" 202 "$(post "$M" "$INITED" -H "mcp-session-id: $SID")"
check "... with an empty body" 0 "$(stat -c %s "$work/body")"
check "... and no content-type" "" "$(header content-type)"
check "notifications/initialized again: 202" 202 "$(post "$M" "$INITED" -H "mcp-session-id:   $SID  ")"
check "tools/list: 200" 200 "$(post "$M" "$LIST" -H "mcp-session-id: $SID")"
contains "... lists the tool" "$work/body" '"name":"echo"'
check "tools/call: 200" 200 "$(post "$M" "$CALL" -H "mcp-session-id: $SID")"
contains "... knows the session" "$work/body" "session=$SID"
check "unknown request method: 200" 200 \
  "$(post "$M" '{"jsonrpc":"2.0","id":9,"method":"nope/never"}' -H "mcp-session-id: $SID")"
contains "... as UnknownMethod" "$work/body" '"code":-32601'
check "unknown notification: 202" 202 "$(post "$M" '{"jsonrpc":"2.0","method":"notifications/nope"}' -H "mcp-session-id: $SID")"

check "request without session id: 400" 400 "$(post "$M" "$LIST")"
check "notification without session id: 400" 400 "$(post "$M" "$INITED")"
check "client response without session id: 202" 202 "$(post "$M" '{"jsonrpc":"2.0","id":5,"result":{}}')"
check "unknown session: 404" 404 "$(post "$M" "$LIST" -H 'mcp-session-id: 0123456789abcdef0123456789abcdef')"
check "invalid JSON: 400" 400 "$(post "$M" '{"jsonrpc":' -H "mcp-session-id: $SID")"
check "not JSON-RPC 2.0: 400" 400 "$(post "$M" '{"jsonrpc":"1.0","id":1,"method":"tools/list"}' -H "mcp-session-id: $SID")"
printf '{"jsonrpc":"2.0","id":1,"method":"tools/list","params":{"x":"\xff"}}' > "$work/bad-utf8"
check "body not UTF-8: 400" 400 "$(req POST "$M" --data-binary @"$work/bad-utf8" -H "mcp-session-id: $SID")"
# The largest bodies take a while to send and to read under the sanitizers.
check "body of exactly 96 MiB: accepted (202)" 202 "$(req POST "$M" --data-binary @"$work/exact" -H "mcp-session-id: $SID" --max-time 300)"
check "body over 96 MiB: 413" 413 "$(req POST "$M" --data-binary @"$work/over" -H "mcp-session-id: $SID" --max-time 300)"
check "chunked body over 96 MiB: 413" 413 \
  "$(req POST "$M" --data-binary @"$work/over" -H 'transfer-encoding: chunked' -H "mcp-session-id: $SID" --max-time 300)"

check "refused caller, PUT: 401 before 405" 401 "$(req PUT "$M" -H 'authorization: Bearer refuse')"
check "... with the challenge" "Bearer" "$(header www-authenticate)"
check "refused caller, POST: 401" 401 "$(post "$M" "$LIST" -H 'authorization: Bearer refuse' -H "mcp-session-id: $SID")"
check "accepted caller, PUT: 405" 405 "$(req PUT "$M")"
check "accepted caller, PATCH: 405" 405 "$(req PATCH "$M" -H 'authorization: Bearer alice')"
check "trailing slash: 404" 404 "$(post "$MCP_BASE/mcp/" "$LIST")"
check "capitals: 404" 404 "$(post "$MCP_BASE/MCP" "$LIST")"
check "other path: 404 without authentication" 404 "$(req GET "$MCP_BASE/" -H 'authorization: Bearer refuse')"
check "metadata route without a document: 404" 404 "$(req GET "$MCP_BASE/.well-known/oauth-protected-resource")"
check "POST to the metadata route: 404" 404 "$(req POST "$MCP_BASE/.well-known/oauth-protected-resource")"
check "query is ignored" 200 "$(post "$M?x=1" "$LIST" -H "mcp-session-id: $SID")"

check "foreign Origin: 403" 403 "$(post "$M" "$INIT" -H 'origin: http://evil.example')"
check "foreign Origin on GET: 403" 403 "$(req GET "$M" -H "mcp-session-id: $SID" -H 'origin: https://localhost.evil.example')"
check "Origin null: 403" 403 "$(post "$M" "$INIT" -H 'origin: null')"
check "loopback Origin localhost:port passes" 200 "$(post "$M" "$LIST" -H "mcp-session-id: $SID" -H 'origin: http://localhost:5173')"
check "loopback Origin 127.0.0.1 passes" 200 "$(post "$M" "$LIST" -H "mcp-session-id: $SID" -H 'origin: http://127.0.0.1')"
check "loopback Origin [::1] passes" 200 "$(post "$M" "$LIST" -H "mcp-session-id: $SID" -H 'origin: http://[::1]:8080')"

# Sessions belong to their principal.
check "alice's initialize: 200" 200 "$(post "$M" "$INIT" -H 'authorization: Bearer alice')"
ASID=$(header mcp-session-id)
check "alice's notifications/initialized: 202" 202 "$(post "$M" "$INITED" -H 'authorization: Bearer alice' -H "mcp-session-id: $ASID")"
check "alice's tools/call: 200" 200 "$(post "$M" "$CALL" -H 'authorization: Bearer alice' -H "mcp-session-id: $ASID")"
contains "... as alice" "$work/body" "principal=alice"
check "anonymous on alice's session: 404" 404 "$(post "$M" "$LIST" -H "mcp-session-id: $ASID")"
check "bob on alice's session: 404" 404 "$(post "$M" "$LIST" -H 'authorization: Bearer bob' -H "mcp-session-id: $ASID")"
check "bob's GET of alice's stream: 404" 404 "$(req GET "$M" -H 'authorization: Bearer bob' -H "mcp-session-id: $ASID")"
check "bob's DELETE of alice's session: 404" 404 "$(req DELETE "$M" -H 'authorization: Bearer bob' -H "mcp-session-id: $ASID")"

# The event stream: replay, resume after last-event-id, one stream at a time.
check "GET without session id: 400" 400 "$(req GET "$M")"
check "GET of an unknown session: 404" 404 "$(req GET "$M" -H 'mcp-session-id: ffffffffffffffffffffffffffffffff')"
curl -s -N -D "$work/s1.head" -o "$work/s1" --max-time 60 -H "mcp-session-id: $SID" "$M" &
pids+=($!)
S1=$!
wait_for "$work/s1" "id: 1" && echo "ok   stream replays the pushed event" || { echo "FAIL no replay: $(cat "$work/s1")"; fails=$((fails + 1)); }
contains "... as a log notification" "$work/s1" 'data: {"jsonrpc":"2.0","method":"notifications/message","params":{"data":{"tool":"echo"},"level":"warning","logger":"test"}}'
contains "stream content-type" "$work/s1.head" "content-type: text/event-stream"
contains "stream cache-control" "$work/s1.head" "cache-control: no-cache"
check "second GET while streaming: 409" 409 "$(req GET "$M" -H "mcp-session-id: $SID")"
post "$M" "$CALL" -H "mcp-session-id: $SID" >/dev/null
wait_for "$work/s1" "id: 2" && echo "ok   live push reaches the stream" || { echo "FAIL no live push"; fails=$((fails + 1)); }
kill "$S1" 2>/dev/null
wait "$S1" 2>/dev/null
code=409
for _ in $(seq 1 100); do
  code=$(curl -s -o "$work/s2" -w '%{http_code}' --max-time 1 -H "mcp-session-id: $SID" -H 'last-event-id: +1' "$M")
  [ "$code" != 409 ] && break
  sleep 0.1
done
check "GET after the first stream went: 200" 200 "$code"
contains "last-event-id +1 resumes after 1" "$work/s2" "id: 2"
if grep -qF "id: 1" "$work/s2"; then echo "FAIL event 1 replayed after +1"; fails=$((fails + 1)); else echo "ok   ... and skips event 1"; fi
for bad in -1 abc "+" "18446744073709551616"; do
  code=409
  for _ in $(seq 1 100); do
    code=$(curl -s -o "$work/s3" -w '%{http_code}' --max-time 1 -H "mcp-session-id: $SID" -H "last-event-id: $bad" "$M")
    [ "$code" != 409 ] && break
    sleep 0.1
  done
  contains "last-event-id '$bad' replays from the start" "$work/s3" "id: 1"
done

# DELETE ends the session and the stream attached to it.
for _ in $(seq 1 100); do
  [ "$(curl -s -o /dev/null -w '%{http_code}' --max-time 1 -H "mcp-session-id: $SID" "$M")" != 409 ] && break
  sleep 0.1
done
curl -s -N -o "$work/s4" --max-time 60 -H "mcp-session-id: $SID" "$M" &
S4=$!
pids+=($S4)
wait_for "$work/s4" "id: 1" >/dev/null
check "DELETE without session id: 400" 400 "$(req DELETE "$M")"
check "DELETE: 204" 204 "$(req DELETE "$M" -H "mcp-session-id: $SID")"
ended=no
for _ in $(seq 1 200); do
  if ! kill -0 "$S4" 2>/dev/null; then ended=yes; break; fi
  sleep 0.1
done
check "DELETE ends the attached stream" yes "$ended"
check "POST on the deleted session: 404" 404 "$(post "$M" "$LIST" -H "mcp-session-id: $SID")"
check "GET on the deleted session: 404" 404 "$(req GET "$M" -H "mcp-session-id: $SID")"
check "DELETE again: 404" 404 "$(req DELETE "$M" -H "mcp-session-id: $SID")"

echo "== HTTP+SSE"
S="$SSE_BASE"
check "POST /messages with no live client: 428" 428 "$(post "$S/messages" "$INIT")"
check "refused caller on /sse: 401" 401 "$(req GET "$S/sse" -H 'authorization: Bearer refuse')"
check "... with the challenge" "Bearer" "$(header www-authenticate)"
check "refused caller on /messages: 401" 401 "$(post "$S/messages" "$INIT" -H 'authorization: Bearer refuse')"
check "foreign Origin on /sse: 403" 403 "$(req GET "$S/sse" -H 'origin: http://evil.example')"
check "foreign Origin on /messages: 403" 403 "$(post "$S/messages" "$INIT" -H 'origin: http://evil.example')"
check "GET /messages: 404" 404 "$(req GET "$S/messages")"
check "POST /sse: 404" 404 "$(req POST "$S/sse" -H 'authorization: Bearer refuse')"
check "PUT /sse: 404" 404 "$(req PUT "$S/sse")"
check "GET /sse/: 404" 404 "$(req GET "$S/sse/")"
check "metadata route without a document: 404" 404 "$(req GET "$S/.well-known/oauth-protected-resource")"

curl -s -N -D "$work/e1.head" -o "$work/e1" --max-time 120 "$S/sse" &
E1=$!
pids+=($E1)
wait_for "$work/e1.head" "text/event-stream" >/dev/null
contains "/sse answers 200" "$work/e1.head" "HTTP/1.1 200"
contains "... content-type" "$work/e1.head" "content-type: text/event-stream"
contains "... cache-control" "$work/e1.head" "cache-control: no-cache"
contains "... connection" "$work/e1.head" "connection: keep-alive"
check "second GET /sse: 409" 409 "$(req GET "$S/sse")"
check "invalid JSON: 400" 400 "$(post "$S/messages" '{"jsonrpc":')"
check "body over 96 MiB: 413" 413 "$(req POST "$S/messages" --data-binary @"$work/over" --max-time 300)"
check "initialize: 202" 202 "$(post "$S/messages" "$INIT")"
check "... empty body" 0 "$(stat -c %s "$work/body")"
wait_for "$work/e1" '"protocolVersion":"2025-11-25"' && echo "ok   initialize result on the stream" || { echo "FAIL no result: $(cat "$work/e1")"; fails=$((fails + 1)); }
contains "... as one data line" "$work/e1" 'data: {"id":1,"jsonrpc":"2.0","result":{'
check "notifications/initialized: 202" 202 "$(post "$S/messages" "$INITED")"
check "tools/list: 202" 202 "$(post "$S/messages" "$LIST")"
wait_for "$work/e1" '"name":"echo"' && echo "ok   tools/list answer on the stream" || { echo "FAIL no list"; fails=$((fails + 1)); }
check "tools/call: 202" 202 "$(post "$S/messages" "$CALL")"
wait_for "$work/e1" 'session=-' && echo "ok   tools/call answer on the stream, no session id" || { echo "FAIL no call answer"; fails=$((fails + 1)); }
if grep -q "notifications/message" "$work/e1"; then echo "FAIL a notification over HTTP+SSE"; fails=$((fails + 1)); else echo "ok   no log notification over HTTP+SSE"; fi

# The client goes: its slot is freed at once, without a further send.
kill "$E1" 2>/dev/null
wait "$E1" 2>/dev/null
code=202
for _ in $(seq 1 100); do
  code=$(post "$S/messages" "$LIST")
  [ "$code" != 202 ] && break
  sleep 0.1
done
check "after the client went: POST 428" 428 "$code"
code=$(curl -s -o /dev/null -w '%{http_code}' --max-time 1 "$S/sse")
check "... and a new GET /sse is served" 200 "$code"

echo "$fails failure(s)"
[ "$fails" = 0 ]
