#include "mcp/session.hpp"

#include <utility>

#include <boost/asio/experimental/channel.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <fmt/format.h>

namespace mcp {

namespace {

template <class... Fs>
struct overloaded : Fs... {
  using Fs::operator()...;
};

// The session's transport behind an async lock with a single holder: a
// receive holds it while it waits, a send while it runs, never a handler.
class LockedTransport {
 public:
  LockedTransport(asio::any_io_executor ex, std::unique_ptr<McpTransport> t)
      : transport_(std::move(t)), slot_(ex, 1) {}

  asio::awaitable<RecvOutcome> recv() {
    co_await lock();
    auto out = co_await transport_->recv();
    unlock();
    co_return out;
  }

  asio::awaitable<SendOutcome> send(Frame f) {
    co_await lock();
    auto out = co_await transport_->send(std::move(f));
    unlock();
    co_return out;
  }

  std::optional<CallerIdentity> caller() {
    return transport_->caller();
  }

 private:
  asio::awaitable<void> lock() { co_await slot_.async_send(boost::system::error_code{}, asio::use_awaitable); }
  void unlock() { slot_.try_receive([](boost::system::error_code) {}); }

  std::unique_ptr<McpTransport> transport_;
  asio::experimental::channel<void(boost::system::error_code)> slot_;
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

asio::awaitable<NotificationOutcome> McpHandler::handle_notification(McpMethod method, json params) {
  co_return default_handle_notification(method, std::move(params));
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
                                              McpMethod method, json params) {
  if (method == McpMethod::Ping) co_return json::object();
  co_return co_await handler.handle_request_with_context(ctx, method, std::move(params));
}

asio::awaitable<std::expected<void, McpError>> run_session(std::shared_ptr<McpHandler> handler,
                                                           ServerInfo info,
                                                           std::unique_ptr<McpTransport> transport) {
  using Fail = std::unexpected<McpError>;
  LockedTransport t(co_await asio::this_coro::executor, std::move(transport));

  // Handshake, first message: one initialize request.
  auto first = co_await t.recv();
  if (!first) co_return Fail(std::move(first.error()));
  if (!*first) co_return Fail(McpError::protocol("peer closed before initialize"));
  Request init;
  {
    Inbound& in = **first;
    if (auto* unknown = std::get_if<UnknownRequest>(&in))
      co_return Fail(McpError::protocol(fmt::format("first frame must be initialize, got {}", unknown->method)));
    auto* frame = std::get_if<Frame>(&in);
    if (frame == nullptr || !std::holds_alternative<Request>(*frame))
      co_return Fail(McpError::protocol("first frame must be a request"));
    init = std::move(std::get<Request>(*frame));
  }
  if (init.method != McpMethod::Initialize)
    co_return Fail(McpError::protocol(
        fmt::format("first frame must be initialize, got {}", method_name(init.method))));
  auto params = initialize_failure_error(initialize_params_from_value(std::move(init.params)));
  if (!params) co_return Fail(McpError::transport(std::move(params.error())));

  // Answer it.
  RequestOutcome answer = std::unexpected(McpWireError::internal_error("initialize not answered"));
  {
    auto result = co_await handler->initialize(*params, info);
    if (result) {
      auto value = serialize_initialize_result(*result);
      if (value) answer = std::move(*value);
      else answer = std::unexpected(McpWireError::internal_error(
               fmt::format("serialising InitializeResult: {}", value.error())));
    } else {
      answer = std::unexpected(std::move(result.error()));
    }
  }
  const bool refused = !answer.has_value();
  Frame init_answer = response_frame(init.id, std::move(answer));
  auto init_sent = co_await t.send(std::move(init_answer));
  if (!init_sent) co_return Fail(McpError::transport(std::move(init_sent.error())));
  if (refused) co_return Fail(McpError::protocol("initialize handshake refused"));

  // Handshake, second message: notifications/initialized.
  auto second = co_await t.recv();
  if (!second) co_return Fail(std::move(second.error()));
  if (!*second) co_return Fail(McpError::protocol("peer closed before notifications/initialized"));
  {
    Inbound& in = **second;
    if (auto* u = std::get_if<UnknownRequest>(&in))
      co_return Fail(McpError::protocol(
          fmt::format("expected notifications/initialized, got request {}", u->method)));
    if (auto* u = std::get_if<UnknownNotification>(&in))
      co_return Fail(McpError::protocol(fmt::format("expected notifications/initialized, got {}", u->method)));
    Frame& f = std::get<Frame>(in);
    if (std::holds_alternative<Response>(f))
      co_return Fail(McpError::protocol("expected notifications/initialized, got response"));
    if (auto* r = std::get_if<Request>(&f))
      co_return Fail(McpError::protocol(
          fmt::format("expected notifications/initialized, got request {}", method_name(r->method))));
    auto& n = std::get<Notification>(f);
    if (n.method != McpMethod::NotificationsInitialized)
      co_return Fail(McpError::protocol(
          fmt::format("expected notifications/initialized, got {}", method_name(n.method))));
  }

  // The caller is asked once; the context stays for the whole session.
  RequestContext ctx;
  if (auto id = t.caller()) ctx = RequestContext::from_identity(*id);

  for (;;) {
    auto next = co_await t.recv();
    if (!next) co_return Fail(std::move(next.error()));
    if (!*next) co_return std::expected<void, McpError>{};
    Inbound& in = **next;

    if (auto* u = std::get_if<UnknownRequest>(&in)) {
      Frame refusal = response_frame(std::move(u->id), std::unexpected(McpWireError::unknown_method(u->method)));
      auto sent = co_await t.send(std::move(refusal));
      if (!sent) co_return Fail(McpError::transport(std::move(sent.error())));
      continue;
    }
    if (std::holds_alternative<UnknownNotification>(in)) continue;

    Frame& f = std::get<Frame>(in);
    if (std::holds_alternative<Response>(f)) continue;
    if (auto* n = std::get_if<Notification>(&f)) {
      if (n->method != McpMethod::NotificationsInitialized)
        (void)co_await handler->handle_notification(n->method, std::move(n->params));
      continue;
    }
    auto& req = std::get<Request>(f);
    RequestOutcome outcome = std::unexpected(McpWireError::handshake_refused("initialize already completed"));
    if (req.method != McpMethod::Initialize)
      outcome = co_await serve_request(*handler, ctx, req.method, std::move(req.params));
    Frame answer_frame = response_frame(std::move(req.id), std::move(outcome));
    auto sent = co_await t.send(std::move(answer_frame));
    if (!sent) co_return Fail(McpError::transport(std::move(sent.error())));
  }
}

}  // namespace mcp
