// HTTP+SSE transport: routes, the client slot, the session task and the
// channel-backed transport the session runs over.
#include "mcp/http_sse.hpp"

#include <mutex>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/concurrent_channel.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "common/text.hpp"
#include "http/server_runtime.hpp"

namespace mcp {

namespace {

using namespace httpd;
using boost::system::error_code;
constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);
constexpr std::size_t kChannelFrames = 32;
// The first event of every stream: where the client posts its messages.
constexpr std::string_view kEndpointEvent = "event: endpoint\ndata: /messages\n\n";

// One live client: the posted messages flowing to its session, and the
// session's encoded events flowing to its event stream. An empty event
// marks the end of the stream.
struct SseClient {
  explicit SseClient(asio::any_io_executor ex) : inbound(ex, kChannelFrames), outbound(ex, kChannelFrames) {}
  asio::experimental::concurrent_channel<void(error_code, Inbound)> inbound;
  asio::experimental::concurrent_channel<void(error_code, std::string)> outbound;

  // Nothing more flows either way; waiting senders and receivers fail.
  void shut() {
    inbound.cancel();
    inbound.close();
    outbound.cancel();
    outbound.close();
  }
};

struct SseShared {
  SseShared(std::shared_ptr<McpHandler> h, ServerInfo i, std::shared_ptr<Authenticator> a, asio::io_context& c)
      : handler(std::move(h)), info(std::move(i)), auth(std::move(a)), io(c) {}
  std::shared_ptr<McpHandler> handler;  // runs on the blocking pool
  ServerInfo info;
  std::shared_ptr<Authenticator> auth;
  asio::io_context& io;

  // The client slot: who is live, if anyone.
  std::mutex mu;
  std::shared_ptr<SseClient> live;

  // Empties the slot if it still holds `c` (a newer client is left alone).
  void release(const std::shared_ptr<SseClient>& c) {
    std::lock_guard lock(mu);
    if (live == c) live.reset();
  }
};

class SseTransport final : public McpTransport {
 public:
  SseTransport(CallerIdentity who, std::shared_ptr<SseClient> c) : who_(std::move(who)), client_(std::move(c)) {}

  asio::awaitable<RecvOutcome> recv() override {
    auto [ec, in] = co_await client_->inbound.async_receive(tuple_awaitable);
    if (ec) co_return std::optional<Inbound>{};  // closed: end of input
    co_return std::optional<Inbound>(std::move(in));
  }

  asio::awaitable<SendOutcome> send(Frame frame) override {
    std::string event = "data: " + encode_frame(frame) + "\n\n";
    auto [ec] = co_await client_->outbound.async_send(error_code{}, std::move(event), tuple_awaitable);
    if (ec) co_return std::unexpected(McpWireError::transport("peer dropped"));
    co_return SendOutcome{};
  }

  std::optional<CallerIdentity> caller() const override { return who_; }

 private:
  CallerIdentity who_;
  std::shared_ptr<SseClient> client_;
};

// The body of GET /sse: the endpoint event, then the session's events until
// it ends.
class SseBody final : public BodyStream {
 public:
  SseBody(std::shared_ptr<SseShared> s, std::shared_ptr<SseClient> c) : shared_(std::move(s)), client_(std::move(c)) {}

  asio::awaitable<std::optional<std::string>> next() override {
    if (!announced_) {
      announced_ = true;
      co_return std::string(kEndpointEvent);
    }
    auto [ec, event] = co_await client_->outbound.async_receive(tuple_awaitable);
    if (ec || event.empty()) co_return std::nullopt;
    co_return std::move(event);
  }

  // The client went away: free the slot at once and end its session.
  void peer_gone() override {
    shared_->release(client_);
    client_->shut();
  }

 private:
  std::shared_ptr<SseShared> shared_;
  std::shared_ptr<SseClient> client_;
  bool announced_ = false;
};

asio::awaitable<void> sse_session_task(std::shared_ptr<SseShared> s, std::shared_ptr<SseClient> c,
                                       CallerIdentity who) {
  // The outcome of the session, success or error, is not reported.
  (void)co_await run_session(s->handler, s->info, std::make_unique<SseTransport>(std::move(who), c));
  c->inbound.cancel();
  c->inbound.close();
  s->release(c);
  // End the event stream after what is queued (fails at once if the
  // stream has gone already).
  co_await c->outbound.async_send(error_code{}, std::string{}, tuple_awaitable);
}

asio::awaitable<Answer> open_sse_stream(std::shared_ptr<SseShared> s, CallerIdentity who) {
  auto client = std::make_shared<SseClient>(s->io.get_executor());
  {
    std::lock_guard lock(s->mu);
    if (s->live) co_return Answer::status_only(409);
    s->live = client;
  }
  asio::co_spawn(asio::make_strand(s->io), sse_session_task(s, client, std::move(who)), asio::detached);
  Answer a;
  a.status = 200;
  a.headers = {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}, {"connection", "keep-alive"}};
  a.stream = std::make_shared<SseBody>(s, client);
  co_return a;
}

asio::awaitable<Answer> post_message(std::shared_ptr<SseShared> s, HttpRequest& req) {
  auto body = co_await req.read_body();
  if (!body) co_return Answer::status_only(body.error() == BodyError::TooLarge ? 413 : 400);
  if (!vorn::text::is_valid_utf8(*body)) co_return Answer::status_only(400);
  auto in = decode_inbound(*body);
  if (!in) co_return Answer::status_only(400);
  std::shared_ptr<SseClient> client;
  {
    std::lock_guard lock(s->mu);
    client = s->live;
  }
  if (!client) co_return Answer::status_only(428);
  auto [ec] = co_await client->inbound.async_send(error_code{}, std::move(*in), tuple_awaitable);
  co_return Answer::status_only(ec ? 503 : 202);
}

asio::awaitable<Answer> handle_sse_request(std::shared_ptr<SseShared> s, HttpRequest& req) {
  if (auto refused = refuse_foreign_origin(req)) co_return std::move(*refused);
  const std::string_view path = req.path();
  const auto method = req.method();
  if (method == bhttp::verb::get && path == "/.well-known/oauth-protected-resource") {
    if (auto doc = s->auth->resource_metadata()) co_return Answer::json(200, std::move(*doc));
    co_return Answer::status_only(404);
  }
  const bool stream = method == bhttp::verb::get && path == "/sse";
  const bool post = method == bhttp::verb::post && path == "/messages";
  if (!stream && !post) co_return Answer::status_only(404);
  auto who = s->auth->authenticate(bearer_token(req.header("authorization")));
  if (!who) co_return challenge_answer(*s->auth);
  if (stream) co_return co_await open_sse_stream(s, std::move(*who));
  co_return co_await post_message(s, req);
}

}  // namespace

std::expected<std::unique_ptr<HttpServer>, McpWireError> bind_sse(const tcp::endpoint& endpoint,
                                                                  std::shared_ptr<McpHandler> handler,
                                                                  ServerInfo info,
                                                                  std::shared_ptr<Authenticator> auth,
                                                                  const HttpServerOptions& opts) {
  return bind_http_server(endpoint, opts, [&](ServerRuntime& rt) -> Route {
    auto shared =
        std::make_shared<SseShared>(std::make_shared<OffloadHandler>(handler, rt.blocking), info, auth, rt.io);
    return [shared](HttpRequest& req) { return handle_sse_request(shared, req); };
  });
}

McpWireError serve_sse(const tcp::endpoint& endpoint, std::shared_ptr<McpHandler> handler, ServerInfo info,
                       std::shared_ptr<Authenticator> auth) {
  auto server = bind_sse(endpoint, std::move(handler), std::move(info), std::move(auth));
  if (!server) return std::move(server.error());
  return (*server)->run();
}

}  // namespace mcp
