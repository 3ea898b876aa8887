// The server side of one MCP session: the request handler interface, the
// server description, the caller context of every request, the interface of
// a session transport, and `run_session`, the loop that drives one session:
// the initialize handshake, then every message until the peer goes away.
//
// Everything asynchronous is a Boost.Asio C++20 coroutine.
#pragma once

#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/asio/any_io_executor.hpp>
#include <boost/asio/awaitable.hpp>
#include <nlohmann/json.hpp>

#include "mcp/auth.hpp"
#include "mcp/frame.hpp"
#include "mcp/logging.hpp"
#include "mcp/types.hpp"
#include "mcp/wire_error.hpp"

namespace mcp {

namespace asio = boost::asio;

// What `initialize` announces of the server. Plain data, copied whole.
struct ServerInfo {
  ServerCapabilities capabilities;
  std::string name;
  std::string version;
  std::optional<std::string> instructions;
};

// What the library knows of the caller of one request.
struct RequestContext {
  std::string principal;                      // empty for an anonymous caller
  std::vector<std::string> roles;
  std::map<std::string, std::string> claims;  // ordered by key
  std::optional<std::string> session_id;      // set only by Streamable HTTP

  static RequestContext anonymous() { return {}; }
  static RequestContext from_identity(const CallerIdentity& id) {
    return {id.principal, id.roles, id.claims, std::nullopt};
  }
  friend bool operator==(const RequestContext&, const RequestContext&) = default;
};

using RequestOutcome = std::expected<json, McpWireError>;
using NotificationOutcome = std::expected<void, McpWireError>;
using InitializeOutcome = std::expected<InitializeResult, McpWireError>;

// The request handler: one object shared by every session and connection of
// the process, so its operations must be safe to call concurrently.
class McpHandler {
 public:
  virtual ~McpHandler() = default;

  // Default: `default_initialize`.
  virtual asio::awaitable<InitializeOutcome> initialize(const InitializeParams& params,
                                                        const ServerInfo& info);
  // The context-free form; the library itself never calls it.
  virtual asio::awaitable<RequestOutcome> handle_request(McpMethod method, json params) = 0;
  // What sessions and the Streamable HTTP transport call for every request
  // other than initialize (and ping and logging/setLevel, which the library
  // answers itself).
  virtual asio::awaitable<RequestOutcome> handle_request_with_context(const RequestContext& ctx,
                                                                      McpMethod method,
                                                                      json params) = 0;
  // What a transport serving many connections from a few I/O threads calls
  // instead of handle_request_with_context. It is called on such a thread,
  // which must never be held up; `pool` runs work that may block. Default:
  // the whole of handle_request_with_context runs on `pool`. A handler that
  // overrides it does only brief work on the calling thread (never a
  // tool's run) and awaits the rest (on `pool`, or an operation that
  // completes by itself).
  virtual asio::awaitable<RequestOutcome> handle_request_with_pool(const RequestContext& ctx, McpMethod method,
                                                                   json params, asio::any_io_executor pool);
  // Default: `default_handle_notification` (the notification is ignored).
  virtual asio::awaitable<NotificationOutcome> handle_notification(McpMethod method, json params);
  // What such a transport calls instead of initialize and
  // handle_notification, on the same terms as handle_request_with_pool.
  // Default: the whole operation runs on `pool`.
  virtual asio::awaitable<InitializeOutcome> initialize_with_pool(const InitializeParams& params,
                                                                  const ServerInfo& info,
                                                                  asio::any_io_executor pool);
  virtual asio::awaitable<NotificationOutcome> handle_notification_with_pool(McpMethod method, json params,
                                                                             asio::any_io_executor pool);
};

// One message from the peer, end of input (nullopt), or the transport's error.
using RecvOutcome = std::expected<std::optional<Inbound>, McpError>;
using SendOutcome = std::expected<void, McpWireError>;

// A session transport; the session owns it exclusively for its whole life.
class McpTransport {
 public:
  virtual ~McpTransport() = default;
  // Waits for the next message from the peer.
  virtual asio::awaitable<RecvOutcome> recv() = 0;
  // Delivers one message to the peer.
  virtual asio::awaitable<SendOutcome> send(Frame frame) = 0;
  // The authenticated caller the transport speaks for; none for stdio.
  virtual std::optional<CallerIdentity> caller() const = 0;
};

// The protocol versions this server speaks (only "2025-11-25").
inline constexpr std::string_view kProtocolVersion = "2025-11-25";
bool is_supported_version(std::string_view version);
std::string supported_versions_text();

// A supported version is answered as sent; any other is answered with the
// server's own version, and the client decides whether it can go on.
InitializeOutcome default_initialize(const InitializeParams& params, const ServerInfo& info);
NotificationOutcome default_handle_notification(McpMethod method, json params);

// The params of initialize, or InvalidParams("initialize", reader's text).
std::expected<InitializeParams, McpWireError> initialize_failure_error(
    std::expected<InitializeParams, std::string> read);

// Answers one request after the handshake: `ping` with the empty result {},
// `logging/setLevel` by setting the session's `log` threshold (result {}),
// every other method through the handler's `handle_request_with_context`.
asio::awaitable<RequestOutcome> serve_request(McpHandler& handler, const RequestContext& ctx,
                                              McpMethod method, json params, LogThreshold& log);

// How many requests for other methods a session answers with an error
// while it waits for initialize; one more ends the session.
inline constexpr std::size_t kMaxRequestsBeforeInitialize = 16;

// Drives one session over the transport: the handshake, then every message
// in arrival order, each request answered before the next message is read.
// Before initialize, a request for another method is answered with an
// error (UnknownMethod for a method outside the table, HandshakeRefused
// "session not initialized" otherwise) and the session keeps waiting.
// Success only when the peer ends the input after a completed handshake.
asio::awaitable<std::expected<void, McpError>> run_session(std::shared_ptr<McpHandler> handler,
                                                           ServerInfo info,
                                                           std::unique_ptr<McpTransport> transport);

}  // namespace mcp
