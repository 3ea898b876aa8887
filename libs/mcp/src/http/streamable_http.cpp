// Streamable HTTP transport: routing, the handshake kept in the session
// table, requests answered as plain JSON, and the session's event stream.
#include "mcp/streamable_http.hpp"

#include <boost/asio/this_coro.hpp>
#include <fmt/format.h>

#include "common/text.hpp"
#include "http/server_runtime.hpp"

namespace mcp {

namespace {

using namespace httpd;

// Serves MCP at one HTTP path: posted requests get a JSON body, while pushes from the server
// travel on a separate event stream. After the origin gate, path check and authentication, the
// verb picks the handler. An initialize post creates a session whose id later requests carry in a
// header, and other requests are refused until the initialized notification has marked that
// session. GET streams the session's push hub and DELETE removes the session. Lookups match the
// principal as well as the id, so a caller cannot use another principal's session.
struct StreamableShared {
  std::shared_ptr<McpHandler> handler;  // runs on the blocking pool
  ServerInfo info;
  // Supplied by the caller of bind_streamable_http, so whoever holds it can push into these same
  // sessions with push_to_session.
  std::shared_ptr<SessionTable> table;
  std::shared_ptr<Authenticator> auth;
};

// Protocol errors also travel as HTTP 200: the outcome holds either a result or an error, and the
// request id ties it to its call.
Answer json_ok(RequestId id, RequestOutcome outcome) {
  return Answer::json(200, encode_frame(Frame{Response{std::move(id), std::move(outcome)}}));
}

class HubBody final : public BodyStream {
 public:
  HubBody(asio::any_io_executor ex, StreamGuard guard, std::uint64_t last_id)
      : stream_(std::move(ex), std::move(guard), last_id) {}
  asio::awaitable<std::optional<std::string>> next() override { return stream_.next(); }
  // Wakes a next() that is waiting on the hub, which then sees the stop flag and ends the stream
  // instead of sleeping until the next keep-alive.
  void peer_gone() override { stream_.stop(); }

 private:
  EventStream stream_;
};

asio::awaitable<Answer> handle_initialize(StreamableShared& s, const CallerIdentity& who, Request req) {
  auto params = initialize_failure_error(initialize_params_from_value(std::move(req.params)));
  if (!params) co_return json_ok(std::move(req.id), std::unexpected(std::move(params.error())));
  auto result = co_await s.handler->initialize(*params, s.info);
  if (!result) co_return json_ok(std::move(req.id), std::unexpected(std::move(result.error())));
  // The id is made only after the handler has accepted, so a refused initialize neither takes a
  // table slot nor evicts another session.
  std::string sid = new_session_id();
  s.table->insert(sid, who.principal);
  auto value = serialize_initialize_result(*result);
  if (!value)
    co_return json_ok(std::move(req.id), std::unexpected(McpWireError::internal_error(
                                             fmt::format("serialising InitializeResult: {}", value.error()))));
  Answer a = json_ok(std::move(req.id), std::move(*value));
  a.headers.emplace_back("mcp-session-id", std::move(sid));
  co_return a;
}

asio::awaitable<Answer> handle_mcp_post(StreamableShared& s, HttpRequest& http, const CallerIdentity& who,
                                        const std::optional<std::string>& sid) {
  auto body = co_await http.read_body();
  if (!body) co_return Answer::status_only(body.error() == BodyError::TooLarge ? 413 : 400);
  if (!vorn::text::is_valid_utf8(*body)) co_return Answer::status_only(400);
  auto decoded = decode_inbound(*body);
  if (!decoded) co_return Answer::status_only(400);
  Inbound& in = *decoded;

  if (auto* frame = std::get_if<Frame>(&in)) {
    // The client's answer to a server request is acknowledged and dropped, without looking at the
    // session.
    if (std::holds_alternative<Response>(*frame)) co_return Answer::status_only(202);
    // Must come before the session checks, since a client that is still initializing has no id to
    // send. An id sent along with it is ignored.
    if (auto* req = std::get_if<Request>(frame); req && req->method == McpMethod::Initialize)
      co_return co_await handle_initialize(s, who, std::move(*req));
  }

  // Decides how failures are reported from here on: a request gets a JSON-RPC error under its own
  // id, a notification has no id to answer and gets a bare HTTP status.
  const bool is_request =
      std::holds_alternative<UnknownRequest>(in) ||
      (std::holds_alternative<Frame>(in) && std::holds_alternative<Request>(std::get<Frame>(in)));
  if (!sid) co_return Answer::status_only(400);
  // A wrong principal looks the same as an unknown id, so the 404 does not reveal that the session
  // exists. A successful find also refreshes the session's last use, which counts in eviction.
  auto session = s.table->find(*sid, who.principal);
  if (!session) co_return Answer::status_only(404);

  if (is_request) {
    if (auto* unknown = std::get_if<UnknownRequest>(&in)) {
      // The handshake is checked first, so an uninitialized session gets the handshake error even
      // for a method that does not exist.
      if (!session->initialized)
        co_return json_ok(std::move(unknown->id),
                          std::unexpected(McpWireError::handshake_refused("session not initialized")));
      co_return json_ok(std::move(unknown->id), std::unexpected(McpWireError::unknown_method(unknown->method)));
    }
    auto& req = std::get<Request>(std::get<Frame>(in));
    if (!session->initialized)
      co_return json_ok(std::move(req.id),
                        std::unexpected(McpWireError::handshake_refused("session not initialized")));
    // Done before the call is awaited, so that the session already ranks above those that never
    // made a call if the table fills up meanwhile. The result is ignored: if the session has just
    // been removed, the call still runs.
    if (req.method == McpMethod::ToolsCall) (void)s.table->mark_called(*sid, who.principal);
    RequestContext ctx = RequestContext::from_identity(who);
    ctx.session_id = *sid;
    // The threshold passed here comes from the session's hub, the same place push_to_session asks
    // before it queues a log message.
    auto outcome =
        co_await serve_request(*s.handler, ctx, req.method, std::move(req.params), session->hub->log_threshold());
    co_return json_ok(std::move(req.id), std::move(outcome));
  }

  // A notification.
  if (auto* n = std::get_if<Frame>(&in)) {
    auto& note = std::get<Notification>(*n);
    // Has to precede the `initialized` check below, because this notification is what sets that
    // flag; the other way round no session could ever complete its handshake.
    if (note.method == McpMethod::NotificationsInitialized) {
      // Looks the session up again under the table lock, as another thread may have removed it
      // since the find above. Repeating the notification is harmless and gives 202 again.
      if (!s.table->mark_initialized(*sid, who.principal)) co_return Answer::status_only(404);
      co_return Answer::status_only(202);
    }
    if (!session->initialized) co_return Answer::status_only(400);
    (void)co_await s.handler->handle_notification(note.method, std::move(note.params));
    co_return Answer::status_only(202);
  }
  // A notification whose method this server does not know: nothing to do.
  if (!session->initialized) co_return Answer::status_only(400);
  co_return Answer::status_only(202);
}

asio::awaitable<Answer> handle_mcp_get(StreamableShared& s, const CallerIdentity& who,
                                       const std::optional<std::string>& sid, std::uint64_t last_id) {
  if (!sid) co_return Answer::status_only(400);
  auto session = s.table->find(*sid, who.principal);
  if (!session) co_return Answer::status_only(404);
  // The hub tests and sets its flag under one lock, so of two simultaneous GETs for a session one
  // gets the stream and the other 409.
  if (!session->hub->attach_stream()) co_return Answer::status_only(409);
  Answer a;
  a.status = 200;
  a.headers = {{"content-type", "text/event-stream"}, {"cache-control", "no-cache"}};
  // The stream first replays what the ring still holds after `last_id`: with events 5 to 9 in the
  // ring and a last id of 7, it sends 8 and 9. Events already pushed out of the ring are not sent
  // again.
  a.stream = std::make_shared<HubBody>(co_await asio::this_coro::executor, StreamGuard(session->hub), last_id);
  co_return a;
}

// Closing the hub wakes a waiting stream, which sends any events it has not yet delivered and then
// ends.
Answer handle_mcp_delete(StreamableShared& s, const CallerIdentity& who, const std::optional<std::string>& sid) {
  if (!sid) return Answer::status_only(400);
  // Removing the session also ends a stream attached to it.
  if (!s.table->remove(*sid, who.principal)) return Answer::status_only(404);
  return Answer::status_only(204);
}

// Takes the shared pointer by value so that the coroutine frame keeps the state alive across
// suspensions; the handlers below can then borrow it by reference.
asio::awaitable<Answer> handle_streamable_request(std::shared_ptr<StreamableShared> s, HttpRequest& req) {
  if (auto refused = refuse_foreign_origin(req)) co_return std::move(*refused);
  const std::string_view path = req.path();
  const auto method = req.method();
  // Answered before authentication, because a client without a token reads this document to learn
  // where to get one.
  if (path == "/.well-known/oauth-protected-resource" && method == bhttp::verb::get) {
    if (auto doc = s->auth->resource_metadata()) co_return Answer::json(200, std::move(*doc));
    co_return Answer::status_only(404);
  }
  if (path != "/mcp") co_return Answer::status_only(404);
  auto who = s->auth->authenticate(bearer_token(req.header("authorization")));
  if (!who) co_return challenge_answer(*s->auth);
  const auto sid = clean_header_text(req.header("mcp-session-id"));
  const auto last_id = parse_last_event_id(req.header("last-event-id"));
  switch (method) {
    case bhttp::verb::post:
      co_return co_await handle_mcp_post(*s, req, *who, sid);
    case bhttp::verb::get:
      // A missing or malformed last-event-id counts as 0, which replays every event in the ring
      // with an id above 0.
      co_return co_await handle_mcp_get(*s, *who, sid, last_id.value_or(0));
    case bhttp::verb::delete_:
      co_return handle_mcp_delete(*s, *who, sid);
    default:
      co_return Answer::status_only(405);
  }
}

}  // namespace

std::optional<std::uint64_t> parse_last_event_id(std::optional<std::string_view> value) {
  auto text = clean_header_text(value);
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  // front() needs non-empty text, so this relies on clean_header_text not returning an empty one.
  // One leading plus is accepted: "+42" gives 42, while "+" and "++4" give nothing.
  if (digits.front() == '+') digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    const std::uint64_t d = static_cast<std::uint64_t>(c - '0');
    // Tests for overflow before multiplying, as unsigned arithmetic would wrap silently. With n at
    // 1844674407370955161, a next digit of 5 gives exactly UINT64_MAX and passes, while 6 lowers
    // the limit to 1844674407370955160 and is rejected.
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

std::expected<std::unique_ptr<HttpServer>, McpWireError> bind_streamable_http(
    const tcp::endpoint& endpoint, std::shared_ptr<McpHandler> handler, ServerInfo info,
    std::shared_ptr<SessionTable> table, std::shared_ptr<Authenticator> auth, const HttpServerOptions& opts) {
  // Capturing by reference works because bind_http_server calls the factory before it returns. The
  // route outlives this call, so it holds its own shared pointer to copies of the arguments.
  return bind_http_server(endpoint, opts, [&](ServerRuntime& rt) -> Route {
    auto shared = std::make_shared<StreamableShared>(
        StreamableShared{std::make_shared<OffloadHandler>(handler, rt.blocking), info, table, auth});
    return [shared](HttpRequest& req) { return handle_streamable_request(shared, req); };
  });
}

// Blocks for the life of the server and returns an error in every case, either from the bind or
// from run(). The server is local to this function, so a caller that needs to call stop() must use
// bind_streamable_http instead.
McpWireError serve_streamable_http(const tcp::endpoint& endpoint, std::shared_ptr<McpHandler> handler,
                                   ServerInfo info, std::shared_ptr<SessionTable> table,
                                   std::shared_ptr<Authenticator> auth) {
  auto server = bind_streamable_http(endpoint, std::move(handler), std::move(info), std::move(table),
                                     std::move(auth));
  if (!server) return std::move(server.error());
  return (*server)->run();
}

}  // namespace mcp
