#include "serve/serve.hpp"

#include <memory>
#include <string>

#include "common/env.hpp"
#include "common/text.hpp"
#include "gateway/gateway_config.hpp"
#include "serve/http_serve.hpp"

namespace vorn::serve {

namespace {

// The process's one gateway, as the request handler; Streamable HTTP hands
// in the session table that the gateway pushes its log notifications into.
std::expected<std::shared_ptr<mcp::McpHandler>, CmdError> gateway_handler(
    std::shared_ptr<mcp::SessionTable> notifier) {
  auto gateway = gateway::build_gateway_from_env();
  if (!gateway) return std::unexpected(gateway.error().to_cmd_error());
  if (notifier) (*gateway)->with_notifier(std::move(notifier));
  return std::shared_ptr<mcp::McpHandler>(std::move(*gateway));
}

}  // namespace

CmdOutcome cmd_serve() {
  mcp::ServerInfo info = server_info();

  // VORN_HTTP_ADDR is read before anything else is built; blank means stdio.
  if (auto raw = env::get("VORN_HTTP_ADDR")) {
    const std::string addr(text::trim(*raw));
    if (!addr.empty()) return serve_http_with(std::move(info), addr, *raw, gateway_handler);
  }

  auto handler = gateway_handler(nullptr);
  if (!handler) return std::unexpected(std::move(handler.error()));
  return serve_stdio(std::move(*handler), std::move(info));
}

}  // namespace vorn::serve
