// Serving the gateway over HTTP: what `vorn serve` does when VORN_HTTP_ADDR
// names a listener. VORN_HTTP_MODE picks HTTP+SSE ("sse", the default) or
// Streamable HTTP ("streamable", "streamable-http", "http").
#pragma once

#include <expected>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <boost/asio/ip/tcp.hpp>

#include "common/error.hpp"
#include "mcp/session.hpp"
#include "mcp/session_table.hpp"
#include "serve/serve.hpp"
#include "serve/stop_signal.hpp"

namespace vorn::serve {

// Builds the process's one request handler. Streamable HTTP passes the
// session table the handler pushes its log notifications into; HTTP+SSE
// passes none.
using HandlerFactory =
    std::function<std::expected<ServedHandler, CmdError>(std::shared_ptr<mcp::SessionTable> notifier)>;

// An IP address and port: a.b.c.d:port, or [v6]:port. Host names are
// refused; the reason is "invalid socket address syntax".
std::expected<boost::asio::ip::tcp::endpoint, std::string> parse_socket_address(std::string_view text);

// HTTP serving with the address text trimmed (`addr`) and as received
// (`raw`, for messages). Returns only with an error; a TLS setting in
// Streamable HTTP mode ends the process with status 2. On SIGTERM or
// SIGINT (`stop`) the listener stops, the calls under way end, the store
// is closed and the process ends by the signal.
CmdOutcome serve_http_with(mcp::ServerInfo info, std::string_view addr, std::string_view raw,
                           const HandlerFactory& build, StopSignal& stop);

}  // namespace vorn::serve
