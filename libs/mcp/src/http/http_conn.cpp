// Accept loop, connection coroutine, request reading and answer writing.
#include "http/http_conn.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http/chunk_encode.hpp>
#include <boost/beast/http/empty_body.hpp>
#include <boost/beast/http/read.hpp>
#include <boost/beast/http/write.hpp>
#include <fmt/format.h>

namespace mcp::httpd {

namespace {

constexpr auto tuple_awaitable = asio::as_tuple(asio::use_awaitable);

std::string http_date() {
  std::time_t now = std::time(nullptr);
  std::tm tm{};
  gmtime_r(&now, &tm);
  char buf[64];
  std::strftime(buf, sizeof buf, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return buf;
}

template <class Msg>
void put_headers(Msg& m, const Answer& a) {
  m.set(bhttp::field::date, http_date());
  for (const auto& [k, v] : a.headers) m.insert(k, v);
}

// Ends a streamed answer: the client went away, or the body is over.
class StreamWatch : public std::enable_shared_from_this<StreamWatch> {
 public:
  StreamWatch(std::shared_ptr<beast::tcp_stream> s, std::shared_ptr<BodyStream> body)
      : stream_(std::move(s)), body_(std::move(body)) {}

  // Reads (and drops) whatever the client still sends; its end or failure
  // means the client is gone. Runs on the connection's strand.
  asio::awaitable<void> watch() {
    auto self = shared_from_this();
    char scratch[1024];
    for (;;) {
      auto [ec, n] = co_await stream_->async_read_some(asio::buffer(scratch), tuple_awaitable);
      if (ec) break;
    }
    gone_ = true;
    body_->peer_gone();
  }
  bool gone() const { return gone_; }

 private:
  std::shared_ptr<beast::tcp_stream> stream_;
  std::shared_ptr<BodyStream> body_;
  bool gone_ = false;
};

}  // namespace

std::string_view HttpRequest::path() const {
  std::string_view t(parser_.get().target().data(), parser_.get().target().size());
  if (auto q = t.find('?'); q != std::string_view::npos) t = t.substr(0, q);
  if (t.empty()) return "/";
  return t;
}

std::optional<std::string_view> HttpRequest::header(std::string_view name) const {
  for (const auto& f : parser_.get()) {
    if (beast::iequals(f.name_string(), name)) return std::string_view(f.value().data(), f.value().size());
  }
  return std::nullopt;
}

asio::awaitable<std::expected<std::string, BodyError>> HttpRequest::read_body() {
  if (body_read_) co_return std::unexpected(BodyError::Unreadable);
  body_read_ = true;
  if (parser_.is_done()) co_return std::move(parser_.get().body());
  if (auto len = parser_.content_length(); len && *len > kMaxBody) {
    body_failed_ = true;
    co_return std::unexpected(BodyError::TooLarge);
  }
  parser_.body_limit(kMaxBody);  // counts chunked bodies as they arrive
  // A body that came whole with its header (the usual case) is parsed from
  // the buffer at once: no read to start, no completion to wait for.
  while (!parser_.is_done() && buffer_.size() > 0) {
    beast::error_code ec;
    const std::size_t used = parser_.put(buffer_.data(), ec);
    buffer_.consume(used);
    if (ec == bhttp::error::need_more || (!ec && used == 0)) break;
    if (ec) {
      body_failed_ = true;
      co_return std::unexpected(ec == bhttp::error::body_limit ? BodyError::TooLarge : BodyError::Unreadable);
    }
  }
  if (parser_.is_done()) co_return std::move(parser_.get().body());
  if (auto expect = header("expect"); expect && beast::iequals(*expect, "100-continue")) {
    bhttp::response<bhttp::empty_body> cont{bhttp::status::continue_, 11};
    stream_.expires_after(kRequestReadTimeout);
    auto [ec, n] = co_await bhttp::async_write(stream_, cont, tuple_awaitable);
    if (ec) {
      body_failed_ = true;
      co_return std::unexpected(BodyError::Unreadable);
    }
  }
  // The rest comes at kMinBodyBytesPerSecond at least, after the grace:
  // each read must end by the moment the body would fall below that rate.
  // Meanwhile the connection may be closed to make room for a newcomer.
  if (book_ && self_) {
    self_->reading = true;
    book_->idle(self_);
  }
  const auto start = std::chrono::steady_clock::now();
  std::uint64_t received = 0;
  beast::error_code ec;
  while (!parser_.is_done()) {
    const auto due = start + kBodyGrace +
                     std::chrono::milliseconds((received + 1) * 1000 / kMinBodyBytesPerSecond);
    stream_.expires_at(due);
    auto [rec, n] = co_await bhttp::async_read_some(stream_, buffer_, parser_, tuple_awaitable);
    received += n;
    if (rec) {
      ec = rec;
      break;
    }
    if (self_ && self_->doomed) break;
  }
  stream_.expires_never();
  bool doomed = false;
  if (book_ && self_) {
    self_->reading = false;
    book_->busy(*self_);
    doomed = self_->doomed;
  }
  if (ec || doomed) {
    body_failed_ = true;
    co_return std::unexpected(ec == bhttp::error::body_limit ? BodyError::TooLarge
                                                              : BodyError::Unreadable);
  }
  co_return std::move(parser_.get().body());
}

bool HttpRequest::reusable() const {
  if (body_failed_) return false;
  // A body left unread would be taken for the next request.
  if (!body_read_ && !parser_.is_done()) return false;
  return parser_.get().keep_alive();
}

namespace {

// The Host rule of a loopback listener: every Host header present names
// the listener; a request without one (HTTP/1.0) passes.
bool host_allowed(const bhttp::request<bhttp::string_body>& req, const asio::ip::address& bound) {
  if (!bound.is_loopback()) return true;
  for (const auto& f : req) {
    if (f.name() != bhttp::field::host) continue;
    if (!is_loopback_host(std::string_view(f.value().data(), f.value().size()), bound)) return false;
  }
  return true;
}

}  // namespace

asio::awaitable<void> serve_connection(std::shared_ptr<beast::tcp_stream> stream, Route route,
                                       std::shared_ptr<ConnectionBook> book) {
  auto self = std::make_shared<BookedConnection>(stream);
  // The accept loop counted this connection open; it is counted closed
  // when this ends, however it ends.
  struct Counted {
    std::shared_ptr<ConnectionBook> book;
    std::shared_ptr<BookedConnection> self;
    ~Counted() {
      if (book) book->closed(*self);
    }
  } counted{book, self};
  // New: idle until its first request header comes.
  if (book) book->idle(self);
  beast::flat_buffer buffer;
  for (;;) {
    if (self->doomed) break;
    bhttp::request_parser<bhttp::string_body> parser;
    parser.body_limit(boost::none);  // the route decides; see HttpRequest::read_body
    stream->expires_after(kRequestReadTimeout);
    self->reading = true;
    auto [ec, n] = co_await bhttp::async_read_header(*stream, buffer, parser, tuple_awaitable);
    self->reading = false;
    if (book) book->busy(*self);
    // Chosen to make room while the header came: it goes unanswered, as if
    // the connection had closed just before.
    if (self->doomed) break;
    if (ec) {
      // A header that does not parse gets a plain 400; a timeout, a close or
      // a reset just ends the connection.
      if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
          ec != bhttp::error::end_of_stream && ec != bhttp::error::partial_message) {
        bhttp::response<bhttp::empty_body> bad{bhttp::status::bad_request, 11};
        bad.set(bhttp::field::date, http_date());
        bad.keep_alive(false);
        bad.prepare_payload();
        stream->expires_after(kRequestReadTimeout);
        co_await bhttp::async_write(*stream, bad, tuple_awaitable);
      }
      break;
    }
    stream->expires_never();

    HttpRequest req(*stream, buffer, parser);
    if (book) req.book_as(book, self);
    // A page that reached a loopback listener under a name of its own
    // (DNS rebinding) is refused before any route sees the request.
    Answer answer;
    if (book && !host_allowed(parser.get(), book->bound()))
      answer = Answer::status_only(403);
    else
      answer = co_await route(req);
    if (self->doomed) {
      if (answer.stream) answer.stream->peer_gone();
      break;
    }
    // Past the cap on event streams the stream is refused.
    bool counted_stream = false;
    if (answer.stream && book) {
      if (book->open_stream()) {
        counted_stream = true;
      } else {
        answer.stream->peer_gone();
        answer = Answer::status_only(503);
      }
    }
    struct StreamPlace {
      ConnectionBook* book;
      bool held;
      ~StreamPlace() {
        if (held) book->close_stream();
      }
    } place{book.get(), counted_stream};

    if (answer.stream) {
      bhttp::response<bhttp::empty_body> head{static_cast<bhttp::status>(answer.status), 11};
      put_headers(head, answer);
      head.chunked(true);
      bhttp::response_serializer<bhttp::empty_body> sr{head};
      auto [wec, wn] = co_await bhttp::async_write_header(*stream, sr, tuple_awaitable);
      if (wec) {
        answer.stream->peer_gone();
        break;
      }
      auto watch = std::make_shared<StreamWatch>(stream, answer.stream);
      asio::co_spawn(co_await asio::this_coro::executor, watch->watch(), asio::detached);
      for (;;) {
        auto chunk = co_await answer.stream->next();
        if (!chunk || watch->gone()) break;
        auto [cec, cn] = co_await asio::async_write(*stream, bhttp::make_chunk(asio::buffer(*chunk)),
                                                    tuple_awaitable);
        if (cec) {
          answer.stream->peer_gone();
          break;
        }
      }
      if (!watch->gone()) co_await asio::async_write(*stream, bhttp::make_chunk_last(), tuple_awaitable);
      break;  // a connection that carried an event stream is not reused
    }

    const bool keep = req.reusable();
    bhttp::response<bhttp::string_body> res{static_cast<bhttp::status>(answer.status), 11};
    put_headers(res, answer);
    res.body() = std::move(answer.body);
    res.keep_alive(keep);
    res.prepare_payload();
    // Its answer is ready: idle from now, in the order the answers were
    // made (the client may use it again only once the answer is written).
    if (book && keep) book->idle(self);
    stream->expires_after(kRequestReadTimeout);
    auto [wec, wn] = co_await bhttp::async_write(*stream, res, tuple_awaitable);
    stream->expires_never();
    if (wec || !keep) break;
  }
  beast::error_code ignored;
  stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
  stream->socket().close(ignored);
}

std::move_only_function<void()> ConnectionBook::bump_locked() {
  ++version_;
  return std::exchange(waiter_, nullptr);
}

void ConnectionBook::closed(BookedConnection& c) {
  std::move_only_function<void()> wake;
  {
    std::lock_guard lock(mu_);
    if (c.ticket) idle_.erase(std::exchange(c.ticket, 0));
    if (c.chosen) --closing_;
    --open_;
    wake = bump_locked();
  }
  if (wake) wake();
}

void ConnectionBook::idle(const std::shared_ptr<BookedConnection>& c) {
  std::move_only_function<void()> wake;
  {
    std::lock_guard lock(mu_);
    if (c->chosen || c->ticket) return;
    c->ticket = ++next_;
    idle_.emplace(c->ticket, c);
    wake = bump_locked();
  }
  if (wake) wake();
}

void ConnectionBook::busy(BookedConnection& c) {
  std::lock_guard lock(mu_);
  if (c.ticket) idle_.erase(std::exchange(c.ticket, 0));
}

bool ConnectionBook::close_oldest_idle() {
  std::shared_ptr<BookedConnection> victim;
  {
    std::lock_guard lock(mu_);
    while (!victim && !idle_.empty()) {
      victim = idle_.begin()->second.lock();
      idle_.erase(idle_.begin());
    }
    if (!victim) return false;
    victim->ticket = 0;
    victim->chosen = true;
    ++closing_;
  }
  // Ended from its own strand: a pending read is shut down at once (the
  // connection then closes itself); an answer being written is finished
  // and the connection ends after it.
  asio::post(victim->stream->get_executor(), [victim] {
    victim->doomed = true;
    if (victim->reading) {
      beast::error_code ignored;
      victim->stream->socket().shutdown(tcp::socket::shutdown_both, ignored);
    }
  });
  return true;
}

bool ConnectionBook::open_stream() {
  std::size_t now = streams_.load();
  do {
    if (now >= max_streams_) return false;
  } while (!streams_.compare_exchange_weak(now, now + 1));
  return true;
}

std::size_t ConnectionBook::closing() const {
  std::lock_guard lock(mu_);
  return closing_;
}

std::uint64_t ConnectionBook::version() const {
  std::lock_guard lock(mu_);
  return version_;
}

void ConnectionBook::wake() {
  std::move_only_function<void()> wake;
  {
    std::lock_guard lock(mu_);
    wake = bump_locked();
  }
  if (wake) wake();
}

std::size_t connection_cap(std::size_t asked) {
  constexpr std::size_t kDefault = 1024, kKeptBack = 64, kFloor = 16;
  std::size_t cap = asked ? asked : kDefault;
  rlimit lim{};
  if (::getrlimit(RLIMIT_NOFILE, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY) {
    const std::size_t room = lim.rlim_cur > kKeptBack + kFloor ? lim.rlim_cur - kKeptBack : kFloor;
    cap = std::min(cap, room);
  }
  return std::max<std::size_t>(cap, 1);
}

std::size_t stream_cap(std::size_t max_connections) { return std::max<std::size_t>(1, max_connections / 2); }

Listener::Listener(asio::io_context& io, tcp::acceptor acc, Route route, std::size_t max_connections)
    : io_(io),
      acceptor_(std::move(acc)),
      route_(std::move(route)),
      max_connections_(max_connections),
      spare_fd_(::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
  beast::error_code ec;
  book_->set_rules(acceptor_.local_endpoint(ec), stream_cap(max_connections));
}

Listener::~Listener() {
  if (spare_fd_ >= 0) ::close(spare_fd_);
}

std::expected<std::unique_ptr<Listener>, McpWireError> Listener::bind(asio::io_context& io,
                                                                      const tcp::endpoint& ep,
                                                                      Route route,
                                                                      std::size_t max_connections) {
  auto fail = [&](const beast::error_code& ec) {
    return std::unexpected(
        McpWireError::transport(fmt::format("bind {}: {}", endpoint_text(ep), ec.message())));
  };
  tcp::acceptor acc(io);
  beast::error_code ec;
  acc.open(ep.protocol(), ec);
  if (ec) return fail(ec);
  acc.set_option(asio::socket_base::reuse_address(true), ec);
  if (ec) return fail(ec);
  acc.bind(ep, ec);
  if (ec) return fail(ec);
  acc.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return fail(ec);
  return std::unique_ptr<Listener>(new Listener(io, std::move(acc), std::move(route), max_connections));
}

tcp::endpoint Listener::local_endpoint() const {
  beast::error_code ec;
  return acceptor_.local_endpoint(ec);
}

void Listener::close() {
  beast::error_code ec;
  acceptor_.close(ec);
  book_->wake();
}

void Listener::drop_one_pending() {
  const int fd = acceptor_.native_handle();
  if (fd < 0) return;
  // The spare descriptor makes room for exactly one accept.
  if (spare_fd_ >= 0) {
    ::close(spare_fd_);
    spare_fd_ = -1;
  }
  pollfd p{fd, POLLIN, 0};
  if (::poll(&p, 1, 0) == 1 && (p.revents & POLLIN)) {
    const int conn = ::accept4(fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (conn >= 0) ::close(conn);
  }
  spare_fd_ = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

asio::awaitable<McpWireError> Listener::accept_loop() {
  // Pauses of the loop: after running out of descriptors or memory, and
  // after any other failed accept.
  constexpr auto kExhaustedPause = std::chrono::milliseconds(100);
  constexpr auto kFailedPause = std::chrono::milliseconds(5);
  asio::steady_timer pause(io_);
  auto wait = [&](std::chrono::milliseconds d) -> asio::awaitable<void> {
    pause.expires_after(d);
    co_await pause.async_wait(tuple_awaitable);
  };
  auto stopped = [] { return McpWireError::transport("accept: server stopped"); };
  for (;;) {
    if (book_->open() >= max_connections_) {
      // At the cap: nothing is closed until a newcomer waits.
      auto [wec] = co_await acceptor_.async_wait(tcp::acceptor::wait_read, tuple_awaitable);
      if (!acceptor_.is_open()) co_return stopped();
      if (wec) {
        co_await wait(kFailedPause);
        continue;
      }
      // Room is made by closing the connection idle longest, one at a
      // time; with none idle, the newcomer waits until a connection ends
      // or turns idle.
      for (std::uint64_t seen = book_->version(); book_->open() >= max_connections_;
           seen = book_->version()) {
        if (book_->closing() == 0) (void)book_->close_oldest_idle();
        co_await book_->changed(seen, asio::use_awaitable);
        if (!acceptor_.is_open()) co_return stopped();
      }
      continue;
    }
    auto strand = asio::make_strand(io_);
    auto [ec, sock] = co_await acceptor_.async_accept(strand, tuple_awaitable);
    if (ec) {
      if (ec == asio::error::operation_aborted || !acceptor_.is_open())
        co_return McpWireError::transport(fmt::format("accept: {}", ec.message()));
      const int e = ec.value();
      if (ec.category() == boost::system::system_category() &&
          (e == EMFILE || e == ENFILE || e == ENOBUFS || e == ENOMEM)) {
        drop_one_pending();
        if (book_->closing() == 0) (void)book_->close_oldest_idle();
        co_await wait(kExhaustedPause);
      } else {
        co_await wait(kFailedPause);
      }
      continue;
    }
    beast::error_code ignored;
    sock.set_option(tcp::no_delay(true), ignored);
    auto stream = std::make_shared<beast::tcp_stream>(std::move(sock));
    book_->opened();
    asio::co_spawn(strand, serve_connection(std::move(stream), route_, book_), asio::detached);
  }
}

std::string endpoint_text(const tcp::endpoint& ep) {
  if (ep.address().is_v6()) return fmt::format("[{}]:{}", ep.address().to_string(), ep.port());
  return fmt::format("{}:{}", ep.address().to_string(), ep.port());
}

bool is_loopback_host(std::string_view host, const asio::ip::address& bound) {
  std::string_view name = host;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const auto close = host.find(']');
    if (close == std::string_view::npos) return false;
    name = host.substr(1, close - 1);
    std::string_view rest = host.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
    beast::error_code ec;
    const auto v6 = asio::ip::make_address_v6(std::string(name), ec);
    if (ec || v6.scope_id() != 0) return false;
    if (!(v6.is_loopback() || (bound.is_v6() && v6 == bound.to_v6()))) return false;
  } else {
    if (const auto colon = host.find(':'); colon != std::string_view::npos) {
      name = host.substr(0, colon);
      port = host.substr(colon + 1);
      if (port.empty()) return false;
    }
    if (!beast::iequals(name, "localhost")) {
      // Dotted decimal only, four parts, each 0-255 without leading zeros
      // beyond a lone 0: the form the address parser takes without doubt.
      int parts = 0;
      std::size_t i = 0;
      while (i <= name.size()) {
        std::size_t j = i;
        while (j < name.size() && name[j] >= '0' && name[j] <= '9') ++j;
        if (j == i || j - i > 3 || (j - i > 1 && name[i] == '0')) return false;
        ++parts;
        if (j == name.size()) break;
        if (name[j] != '.') return false;
        i = j + 1;
      }
      if (parts != 4) return false;
      beast::error_code ec;
      const auto v4 = asio::ip::make_address_v4(std::string(name), ec);
      if (ec) return false;
      if (!(v4.is_loopback() || (bound.is_v4() && v4 == bound.to_v4()))) return false;
    }
  }
  if (port.size() > 5) return false;
  for (char c : port)
    if (c < '0' || c > '9') return false;
  return true;
}

bool is_loopback_origin(std::string_view origin) {
  constexpr std::string_view scheme = "http://";
  if (origin.size() < scheme.size() || !beast::iequals(origin.substr(0, scheme.size()), scheme))
    return false;
  std::string_view rest = origin.substr(scheme.size());
  std::string_view host = rest;
  std::string_view port;
  if (!rest.empty() && rest.front() == '[') {
    auto close = rest.find(']');
    if (close == std::string_view::npos) return false;
    host = rest.substr(0, close + 1);
    rest = rest.substr(close + 1);
    if (!rest.empty()) {
      if (rest.front() != ':') return false;
      port = rest.substr(1);
      if (port.empty()) return false;
    }
  } else if (auto colon = rest.find(':'); colon != std::string_view::npos) {
    host = rest.substr(0, colon);
    port = rest.substr(colon + 1);
    if (port.empty()) return false;
  }
  for (char c : port)
    if (c < '0' || c > '9') return false;
  if (port.size() > 5) return false;
  return beast::iequals(host, "localhost") || host == "127.0.0.1" || host == "[::1]";
}

std::optional<std::string> clean_header_text(std::optional<std::string_view> value) {
  if (!value) return std::nullopt;
  for (unsigned char c : *value)
    if (c != '\t' && (c < 0x20 || c > 0x7e)) return std::nullopt;
  std::string_view v = *value;
  while (!v.empty() && (v.front() == ' ' || v.front() == '\t')) v.remove_prefix(1);
  while (!v.empty() && (v.back() == ' ' || v.back() == '\t')) v.remove_suffix(1);
  if (v.empty()) return std::nullopt;
  return std::string(v);
}

}  // namespace mcp::httpd
