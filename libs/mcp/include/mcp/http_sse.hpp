// The HTTP+SSE transport: a client opens an event stream with GET /sse,
// whose first event ("event: endpoint", "data: /messages") names where to
// post, and receives every server message on it as "data: {json}\n\n"; it
// posts each of its own messages to POST /messages, which answers 202 once
// the message is queued. One live client at a time, whose session is run by
// `run_session`; there is no session id on the wire.
//
// Answers by status: 200 (stream, metadata), 202 (queued), 400 (body not
// a message), 401 (caller refused), 403 (foreign Origin), 404 (other
// routes), 409 (a client is already live), 413 (body over 4 MiB), 428 (no
// live client), 503 (the live session no longer reads).
#pragma once

#include <expected>
#include <memory>

#include <boost/asio/ip/tcp.hpp>

#include "mcp/auth.hpp"
#include "mcp/http_server.hpp"
#include "mcp/session.hpp"

namespace mcp {

// Binds the listener; the server is served by `run`.
std::expected<std::unique_ptr<HttpServer>, McpWireError> bind_sse(
    const boost::asio::ip::tcp::endpoint& endpoint, std::shared_ptr<McpHandler> handler,
    ServerInfo info, std::shared_ptr<Authenticator> auth, const HttpServerOptions& opts = {});

// Binds and serves for ever; returns only with "bind {}: {}" or "accept: {}".
McpWireError serve_sse(const boost::asio::ip::tcp::endpoint& endpoint,
                       std::shared_ptr<McpHandler> handler, ServerInfo info,
                       std::shared_ptr<Authenticator> auth);

}  // namespace mcp
