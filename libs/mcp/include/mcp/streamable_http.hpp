// The Streamable HTTP transport: MCP on one endpoint, /mcp. A POST carries
// exactly one JSON-RPC message and is answered at once with a JSON body (or
// an empty 202); `initialize` opens a session whose id comes back in
// `mcp-session-id` and names it in every later request. A GET opens the
// session's one event stream, fed from its push hub and resumable with
// `last-event-id`; a DELETE ends the session and its stream. The transport
// runs the handshake itself and keeps its state in the `SessionTable`.
//
// Answers by status: 200 (JSON-RPC answers, the stream), 202 (notification
// or client response taken), 204 (session deleted), 400 (no session id,
// body not a message, notification before the handshake), 401 (caller
// refused), 403 (foreign Origin), 404 (other paths, unknown session or one
// of another principal), 405 (other methods on /mcp), 409 (a stream is
// already attached), 413 (body over 4 MiB).
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "mcp/auth.hpp"
#include "mcp/http_server.hpp"
#include "mcp/session.hpp"
#include "mcp/session_table.hpp"

namespace mcp {

// Largest POST body accepted: 4 MiB.
inline constexpr std::size_t kMaxStreamableBody = 4 * 1024 * 1024;

// Binds the listener; the server is served by `run`.
std::expected<std::unique_ptr<HttpServer>, McpWireError> bind_streamable_http(
    const boost::asio::ip::tcp::endpoint& endpoint, std::shared_ptr<McpHandler> handler,
    ServerInfo info, std::shared_ptr<SessionTable> table, std::shared_ptr<Authenticator> auth,
    const HttpServerOptions& opts = {});

// Binds and serves for ever; returns only with "bind {}: {}" or "accept: {}".
McpWireError serve_streamable_http(const boost::asio::ip::tcp::endpoint& endpoint,
                                   std::shared_ptr<McpHandler> handler, ServerInfo info,
                                   std::shared_ptr<SessionTable> table,
                                   std::shared_ptr<Authenticator> auth);

// The `last-event-id` rule: visible ASCII and tab, trimmed, an unsigned
// 64-bit decimal number with an optional leading "+"; none otherwise.
std::optional<std::uint64_t> parse_last_event_id(std::optional<std::string_view> value);

}  // namespace mcp
