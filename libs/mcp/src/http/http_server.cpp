// The listener's threads, the blocking pool and the handler wrapper.
#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>

#include "http/server_runtime.hpp"
#include "common/try.hpp"

namespace mcp {

namespace {
// Runs an HTTP listener on a group of I/O threads, with a separate pool for blocking work. Binding
// builds the Impl first, because the route factory needs its runtime, and then hands the finished
// listener to an HttpServer. run() blocks its caller until the accept loop ends or stop() halts
// the io_context. The handler wrapper lends the pool to the inner handler's operations.
std::size_t default_threads(std::size_t asked, std::size_t floor) {
  if (asked) return asked;
  // hardware_concurrency() may return 0 when the count is unknown; the floor then decides. With a
  // floor of 2, 0 gives 2 and 8 gives 8.
  return std::max<std::size_t>(floor, std::thread::hardware_concurrency());
}
}  // namespace

struct HttpServer::Impl {
  Impl(const HttpServerOptions& opts)
      : io_threads(default_threads(opts.io_threads, 2)),
        // Calls wait there for their audit commit, which concurrent calls
        // share: room for more of them than there are cores.
        pool(opts.blocking_threads ? opts.blocking_threads
                                   : std::max<std::size_t>(16, 2 * std::thread::hardware_concurrency())),
        runtime{io, pool.get_executor()} {}

  std::size_t io_threads;
  // Order matters: `runtime` refers to `io` and takes the pool's executor, so both must be built
  // before it, and the listener bound to `io` is destroyed before it.
  asio::io_context io;
  asio::thread_pool pool;
  httpd::ServerRuntime runtime;
  // Null until bind_http_server sets it; the HttpServer methods dereference it unchecked.
  std::unique_ptr<httpd::Listener> listener;
  std::atomic<bool> running{false};
};

HttpServer::HttpServer(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

HttpServer::~HttpServer() {
  stop();
  impl_->pool.join();
}

asio::ip::tcp::endpoint HttpServer::local_endpoint() const { return impl_->listener->local_endpoint(); }

std::size_t HttpServer::max_connections() const { return impl_->listener->max_connections(); }

McpWireError HttpServer::run() {
  McpWireError result = McpWireError::transport("accept: server stopped");
  Impl& m = *impl_;
  m.running = true;
  // When the loop ends, its error replaces the preset result; an exception leaves the preset one.
  // Stopping the context releases every thread, even if connections still have work pending.
  asio::co_spawn(m.io, m.listener->accept_loop(), [&](std::exception_ptr e, McpWireError err) {
    if (!e) result = std::move(err);
    m.io.stop();
  });
  std::vector<std::thread> threads;
  // Starts at 1 because the calling thread also serves: 4 I/O threads means 3 started here.
  for (std::size_t i = 1; i < m.io_threads; ++i) threads.emplace_back([&] { m.io.run(); });
  m.io.run();
  for (auto& t : threads) t.join();
  m.running = false;
  return result;
}

void HttpServer::stop() {
  Impl& m = *impl_;
  asio::post(m.io, [&m] { m.listener->close(); });
  m.io.stop();
}

namespace httpd {

std::expected<std::unique_ptr<HttpServer>, McpWireError> bind_http_server(
    const tcp::endpoint& ep, const HttpServerOptions& opts, RouteFactory make_route) {
  // Lives on the heap so that the references the routes keep to its io_context stay valid when the
  // pointer moves into the server.
  auto impl = std::make_unique<HttpServer::Impl>(opts);
  auto listener =
      VORN_TRY(Listener::bind(impl->io, ep, make_route(impl->runtime), connection_cap(opts.max_connections)));
  impl->listener = std::move(listener);
  return std::make_unique<HttpServer>(std::move(impl));
}

asio::awaitable<InitializeOutcome> OffloadHandler::initialize(const InitializeParams& params,
                                                              const ServerInfo& info) {
  co_return co_await inner_->initialize_with_pool(params, info, pool_);
}

// Here the inner coroutine itself is spawned on the pool, while the other three operations pass
// the pool in and leave its use to the inner handler.
asio::awaitable<RequestOutcome> OffloadHandler::handle_request(McpMethod method, json params) {
  co_return co_await asio::co_spawn(pool_, inner_->handle_request(method, std::move(params)),
                                    asio::use_awaitable);
}

asio::awaitable<RequestOutcome> OffloadHandler::handle_request_with_context(const RequestContext& ctx,
                                                                            McpMethod method,
                                                                            json params) {
  co_return co_await inner_->handle_request_with_pool(ctx, method, std::move(params), pool_);
}

asio::awaitable<NotificationOutcome> OffloadHandler::handle_notification(McpMethod method, json params) {
  co_return co_await inner_->handle_notification_with_pool(method, std::move(params), pool_);
}

std::optional<Answer> refuse_foreign_origin(const HttpRequest& req) {
  auto origin = req.header("origin");
  if (!origin || is_loopback_origin(*origin)) return std::nullopt;
  return Answer::status_only(403);
}

Answer challenge_answer(const Authenticator& auth) {
  return Answer{401, {{"www-authenticate", auth.scheme()}}, {}, nullptr};
}

}  // namespace httpd
}  // namespace mcp
