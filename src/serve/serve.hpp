// `vorn serve` (also what runs when no subcommand is given): the gateway as
// an MCP server, over stdio unless VORN_HTTP_ADDR names an HTTP listener.
#pragma once

#include <functional>
#include <memory>

#include "common/error.hpp"
#include "mcp/session.hpp"
#include "serve/stop_signal.hpp"

namespace vorn::serve {

// The description `initialize` answers with: vorn 0.1.0, the tagline as
// instructions, and the `tools` (listChanged false) and `logging`
// capabilities.
mcp::ServerInfo server_info();

// The process's one request handler, and how to close its audit store when
// the server is stopped.
struct ServedHandler {
  std::shared_ptr<mcp::McpHandler> handler;
  std::function<void()> close_store;
};

// Serves the one stdio session of the process with `served` on the calling
// thread; success when standard input ends after a completed handshake,
// otherwise the session's error. On SIGTERM or SIGINT (`stop`) the session
// ends after the call under way, the store is closed and the process ends
// by the signal.
CmdOutcome serve_stdio(ServedHandler served, mcp::ServerInfo info, StopSignal& stop);

// The serve path: fills the server description, picks the transport and
// builds the gateway from the environment.
CmdOutcome cmd_serve();

}  // namespace vorn::serve
