#include "mcp/session.hpp"

#include <utility>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

#include "common/try.hpp"

namespace mcp {

namespace {

// The session's transport. The session is one coroutine that receives a
// message, answers it and only then receives again, and no handler is given
// the transport, so a receive and a send never overlap and need no lock.
class SessionTransport {
 public:
  explicit SessionTransport(std::unique_ptr<McpTransport> t) : transport_(std::move(t)) {}

  asio::awaitable<RecvOutcome> recv() { co_return co_await transport_->recv(); }

  // A failed send ends the session with the transport's error.
  asio::awaitable<std::expected<void, McpError>> send(Frame f) {
    auto out = co_await transport_->send(std::move(f));
    if (!out) co_return std::unexpected(McpError::transport(std::move(out.error())));
    co_return std::expected<void, McpError>{};
  }

  std::optional<CallerIdentity> caller() {
    return transport_->caller();
  }

 private:
  std::unique_ptr<McpTransport> transport_;
};

// Coroutine arguments are built as named values before the call: GCC 12
// mishandles non-trivial temporaries that live across a co_await.
Frame response_frame(RequestId id, RequestOutcome outcome) {
  return Frame{Response{std::move(id), std::move(outcome)}};
}

}  // namespace

asio::awaitable<InitializeOutcome> McpHandler::initialize(const InitializeParams& params,
                                                          const ServerInfo& info) {
  co_return default_initialize(params, info);
}

asio::awaitable<RequestOutcome> McpHandler::handle_request_with_pool(const RequestContext& ctx, McpMethod method,
                                                                   json params, asio::any_io_executor pool) {
  co_return co_await asio::co_spawn(pool, handle_request_with_context(ctx, method, std::move(params)),
                                    asio::use_awaitable);
}

asio::awaitable<NotificationOutcome> McpHandler::handle_notification(McpMethod method, json params) {
  co_return default_handle_notification(method, std::move(params));
}

asio::awaitable<InitializeOutcome> McpHandler::initialize_with_pool(const InitializeParams& params,
                                                                    const ServerInfo& info,
                                                                    asio::any_io_executor pool) {
  co_return co_await asio::co_spawn(pool, initialize(params, info), asio::use_awaitable);
}

asio::awaitable<NotificationOutcome> McpHandler::handle_notification_with_pool(McpMethod method, json params,
                                                                               asio::any_io_executor pool) {
  co_return co_await asio::co_spawn(pool, handle_notification(method, std::move(params)), asio::use_awaitable);
}

bool is_supported_version(std::string_view version) { return version == kProtocolVersion; }

std::string supported_versions_text() { return std::string(kProtocolVersion); }

InitializeOutcome default_initialize(const InitializeParams& params, const ServerInfo& info) {
  InitializeResult r;
  // Version negotiation: a version we speak is echoed; for any other we
  // answer with our own and leave it to the client to go on or hang up.
  r.protocol_version = is_supported_version(params.protocol_version) ? params.protocol_version
                                                                     : std::string(kProtocolVersion);
  r.capabilities = info.capabilities;
  r.server_info = ImplementationInfo{info.name, info.version};
  r.instructions = info.instructions;
  return r;
}

NotificationOutcome default_handle_notification(McpMethod, json) { return {}; }

std::expected<InitializeParams, McpWireError> initialize_failure_error(
    std::expected<InitializeParams, std::string> read) {
  if (!read) return std::unexpected(McpWireError::invalid_params("initialize", std::move(read.error())));
  return std::move(*read);
}

asio::awaitable<RequestOutcome> serve_request(McpHandler& handler, const RequestContext& ctx,
                                              McpMethod method, json params, LogThreshold& log) {
  if (method == McpMethod::Ping) co_return json::object();
  if (method == McpMethod::LoggingSetLevel) {
    VORN_CO_TRY(level, set_level_params_from_value(params));
    log.set(level);
    co_return json::object();
  }
  co_return co_await handler.handle_request_with_context(ctx, method, std::move(params));
}

namespace {

using SessionStep = std::expected<void, McpError>;

// Handshake, first message: waits for the initialize request. A request for
// another method is answered with an error (a client may probe before it
// initializes) and the wait goes on, for at most
// kMaxRequestsBeforeInitialize such requests.
asio::awaitable<std::expected<Request, McpError>> await_initialize(SessionTransport& t) {
  for (std::size_t refused = 0;; ++refused) {
    VORN_CO_TRY(first, co_await t.recv());
    if (!first) co_return std::unexpected(McpError::protocol("peer closed before initialize"));
    Inbound& in = *first;
    std::optional<RequestId> id;
    std::string method;
    RequestOutcome refusal;
    if (auto* unknown = std::get_if<UnknownRequest>(&in)) {
      id = std::move(unknown->id);
      method = std::move(unknown->method);
      refusal = std::unexpected(McpWireError::unknown_method(method));
    } else if (auto* frame = std::get_if<Frame>(&in); frame && std::holds_alternative<Request>(*frame)) {
      auto* req = &std::get<Request>(*frame);
      if (req->method == McpMethod::Initialize) co_return std::move(*req);
      id = std::move(req->id);
      method = std::string(method_name(req->method));
      refusal = std::unexpected(McpWireError::handshake_refused("session not initialized"));
    } else {
      co_return std::unexpected(McpError::protocol("first frame must be a request"));
    }
    if (refused == kMaxRequestsBeforeInitialize)
      co_return std::unexpected(McpError::protocol(fmt::format("first frame must be initialize, got {}", method)));
    Frame answer = response_frame(std::move(*id), std::move(refusal));
    VORN_CO_CHECK(co_await t.send(std::move(answer)));
  }
}

// The handler's answer to initialize, as the result value or the error.
asio::awaitable<RequestOutcome> answer_initialize(McpHandler& handler, const ServerInfo& info,
                                                  const InitializeParams& params) {
  VORN_CO_TRY(result, co_await handler.initialize(params, info));
  auto value = serialize_initialize_result(result);
  if (!value)
    co_return std::unexpected(
        McpWireError::internal_error(fmt::format("serialising InitializeResult: {}", value.error())));
  co_return std::move(*value);
}

// Handshake, second message: notifications/initialized and nothing else.
SessionStep expect_initialized(std::optional<Inbound> second) {
  const auto breach = [](std::string what) {
    return std::unexpected(McpError::protocol("expected notifications/initialized, got " + what));
  };
  if (!second) return std::unexpected(McpError::protocol("peer closed before notifications/initialized"));
  Inbound& in = *second;
  if (auto* u = std::get_if<UnknownRequest>(&in)) return breach("request " + u->method);
  if (auto* u = std::get_if<UnknownNotification>(&in)) return breach(u->method);
  Frame& f = std::get<Frame>(in);
  if (std::holds_alternative<Response>(f)) return breach("response");
  if (auto* r = std::get_if<Request>(&f)) return breach("request " + std::string(method_name(r->method)));
  auto& n = std::get<Notification>(f);
  if (n.method != McpMethod::NotificationsInitialized) return breach(std::string(method_name(n.method)));
  return {};
}

// One message after the handshake: a request is answered before the next
// message is read; notifications go to the handler, responses are dropped.
asio::awaitable<SessionStep> serve_message(SessionTransport& t, McpHandler& handler, const RequestContext& ctx,
                                           LogThreshold& log, Inbound in) {
  if (auto* u = std::get_if<UnknownRequest>(&in)) {
    Frame refusal = response_frame(std::move(u->id), std::unexpected(McpWireError::unknown_method(u->method)));
    co_return co_await t.send(std::move(refusal));
  }
  if (std::holds_alternative<UnknownNotification>(in)) co_return SessionStep{};
  Frame& f = std::get<Frame>(in);
  if (std::holds_alternative<Response>(f)) co_return SessionStep{};
  if (auto* n = std::get_if<Notification>(&f)) {
    if (n->method != McpMethod::NotificationsInitialized)
      (void)co_await handler.handle_notification(n->method, std::move(n->params));
    co_return SessionStep{};
  }
  auto& req = std::get<Request>(f);
  RequestOutcome outcome = std::unexpected(McpWireError::handshake_refused("initialize already completed"));
  if (req.method != McpMethod::Initialize)
    outcome = co_await serve_request(handler, ctx, req.method, std::move(req.params), log);
  Frame answer = response_frame(std::move(req.id), std::move(outcome));
  co_return co_await t.send(std::move(answer));
}

}  // namespace

asio::awaitable<std::expected<void, McpError>> run_session(std::shared_ptr<McpHandler> handler,
                                                           ServerInfo info,
                                                           std::unique_ptr<McpTransport> transport) {
  SessionTransport t(std::move(transport));

  VORN_CO_TRY(init, co_await await_initialize(t));
  auto params = initialize_failure_error(initialize_params_from_value(std::move(init.params)));
  if (!params) co_return std::unexpected(McpError::transport(std::move(params.error())));
  RequestOutcome answer = co_await answer_initialize(*handler, info, *params);
  const bool refused = !answer.has_value();
  Frame init_answer = response_frame(std::move(init.id), std::move(answer));
  VORN_CO_CHECK(co_await t.send(std::move(init_answer)));
  if (refused) co_return std::unexpected(McpError::protocol("initialize handshake refused"));

  VORN_CO_TRY(second, co_await t.recv());
  VORN_CO_CHECK(expect_initialized(std::move(second)));

  // The caller is asked once; the context stays for the whole session.
  RequestContext ctx;
  if (auto id = t.caller()) ctx = RequestContext::from_identity(*id);
  // Nothing is pushed to a stdio or HTTP+SSE session, but a level its client
  // sets is kept all the same.
  LogThreshold log;

  for (;;) {
    VORN_CO_TRY(next, co_await t.recv());
    if (!next) co_return SessionStep{};
    VORN_CO_CHECK(co_await serve_message(t, *handler, ctx, log, std::move(*next)));
  }
}

}  // namespace mcp
