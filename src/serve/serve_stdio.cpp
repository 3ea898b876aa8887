#include <csignal>
#include <exception>
#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/use_future.hpp>

#include "mcp/stdio.hpp"
#include "serve/serve.hpp"

namespace vorn::serve {

mcp::ServerInfo server_info() {
  mcp::ServerInfo info;
  info.name = "vorn";
  info.version = "0.1.0";
  info.instructions =
      "Vorn governs every tool call: deny-by-default capability gating with a tamper-evident audit "
      "trail. Allowed calls are executed and recorded; denied calls are refused and recorded.";
  info.capabilities.tools = mcp::ToolsCapability{false};
  // The gateway's log notifications, filtered by logging/setLevel.
  info.capabilities.logging = true;
  return info;
}

CmdOutcome serve_stdio(ServedHandler served, mcp::ServerInfo info, StopSignal& stop) {
  // A peer that goes away must end the session with a write error, not
  // kill the process.
  std::signal(SIGPIPE, SIG_IGN);
  boost::asio::io_context io;
  auto done = boost::asio::co_spawn(
      io, mcp::run_session(std::move(served.handler), std::move(info), mcp::new_stdio_transport()),
      boost::asio::use_future);
  // The call under way ends (its row committed) before the loop stops.
  stop.on_stop([&io] { io.stop(); });
  try {
    io.run();
    stop.on_stop(nullptr);
    if (stop.received()) {
      if (served.close_store) served.close_store();
      stop.end_process();
    }
    auto outcome = done.get();
    if (!outcome) return std::unexpected(CmdError{outcome.error().diagnostic()});
  } catch (const std::exception& e) {
    return std::unexpected(text_error(e.what()));
  }
  return {};
}

}  // namespace vorn::serve
