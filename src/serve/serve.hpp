// `vorn serve` (also what runs when no subcommand is given): the gateway as
// an MCP server, over stdio unless VORN_HTTP_ADDR names an HTTP listener.
#pragma once

#include <memory>

#include "common/error.hpp"
#include "mcp/session.hpp"

namespace vorn::serve {

// The description `initialize` answers with: vorn 0.1.0, the tagline as
// instructions, and the `tools` (listChanged false) and `logging`
// capabilities.
mcp::ServerInfo server_info();

// Serves the one stdio session of the process with `handler` on the calling
// thread; success when standard input ends after a completed handshake,
// otherwise the session's error.
CmdOutcome serve_stdio(std::shared_ptr<mcp::McpHandler> handler, mcp::ServerInfo info);

// The serve path: fills the server description, picks the transport and
// builds the gateway from the environment.
CmdOutcome cmd_serve();

}  // namespace vorn::serve
