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
std::expected<ServedHandler, CmdError> gateway_handler(std::shared_ptr<mcp::SessionTable> notifier) {
  auto gateway = gateway::build_gateway_from_env();
  if (!gateway) return std::unexpected(gateway.error().to_cmd_error());
  if (notifier) (*gateway)->with_notifier(std::move(notifier));
  std::shared_ptr<gateway::GatewayServer> server(std::move(*gateway));
  return ServedHandler{server, [server] { (void)server->close_audit(); }};
}

}  // namespace

CmdOutcome cmd_serve() {
  // Before any thread is started, so that every one of them leaves the
  // stop signals to the watcher.
  StopSignal stop;
  mcp::ServerInfo info = server_info();

  // VORN_HTTP_ADDR is read before anything else is built; blank means stdio.
  if (auto raw = env::get("VORN_HTTP_ADDR")) {
    const std::string addr(text::trim(*raw));
    if (!addr.empty()) return serve_http_with(std::move(info), addr, *raw, gateway_handler, stop);
  }

  auto served = gateway_handler(nullptr);
  if (!served) return std::unexpected(std::move(served.error()));
  return serve_stdio(std::move(*served), std::move(info), stop);
}

}  // namespace vorn::serve
