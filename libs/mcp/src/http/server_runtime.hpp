// What a transport's routes are built from: the listener's I/O context and
// the blocking pool, and a handler wrapper that runs every operation there.
#pragma once

#include <functional>
#include <memory>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/io_context.hpp>

#include "http/http_conn.hpp"
#include "mcp/http_server.hpp"
#include "mcp/session.hpp"

namespace mcp::httpd {

struct ServerRuntime {
  asio::io_context& io;
  asio::any_io_executor blocking;  // the blocking pool
};

// Forwards every operation to `inner` with the blocking pool: a request,
// initialize and a notification go to the inner handler's `_with_pool`
// forms, which decide what runs on the pool; the caller resumes on its own
// executor when the operation is done.
class OffloadHandler final : public McpHandler {
 public:
  OffloadHandler(std::shared_ptr<McpHandler> inner, asio::any_io_executor pool)
      : inner_(std::move(inner)), pool_(std::move(pool)) {}

  asio::awaitable<InitializeOutcome> initialize(const InitializeParams& params,
                                                const ServerInfo& info) override;
  asio::awaitable<RequestOutcome> handle_request(McpMethod method, json params) override;
  asio::awaitable<RequestOutcome> handle_request_with_context(const RequestContext& ctx,
                                                              McpMethod method,
                                                              json params) override;
  asio::awaitable<NotificationOutcome> handle_notification(McpMethod method, json params) override;

 private:
  std::shared_ptr<McpHandler> inner_;
  asio::any_io_executor pool_;
};

using RouteFactory = std::function<Route(ServerRuntime&)>;

std::expected<std::unique_ptr<HttpServer>, McpWireError> bind_http_server(
    const tcp::endpoint& ep, const HttpServerOptions& opts, RouteFactory make_route);

// The gate every request of both transports passes first: a request whose
// Origin header is present and is not a loopback origin is refused 403
// (a browser page must not reach the server through DNS rebinding).
std::optional<Answer> refuse_foreign_origin(const HttpRequest& req);

// The 401 challenge: `www-authenticate` with the authenticator's scheme.
Answer challenge_answer(const Authenticator& auth);

}  // namespace mcp::httpd
