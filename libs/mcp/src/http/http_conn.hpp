// HTTP/1.1 plumbing shared by the two HTTP transports: one accept loop, one
// coroutine per connection on a strand of its own, requests read with a
// header-read deadline and a capped body, answers written whole or as a
// chunked stream whose end is noticed as soon as the client goes away.
#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <boost/asio/associated_executor.hpp>
#include <boost/asio/async_result.hpp>
#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/core/tcp_stream.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include "mcp/wire_error.hpp"

namespace mcp::httpd {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;

// Largest request body accepted (96 MiB, the stdio transport's longest
// line: room for a run_code source of the engine's longest string however
// its JSON escapes grow it); a longer one is answered 413.
inline constexpr std::size_t kMaxBody = 6 * 16 * 1024 * 1024;
// A client must deliver a request's header within this, and an answer must
// be taken within it.
inline constexpr std::chrono::seconds kRequestReadTimeout{30};
// A body must keep coming at this rate at least, counted from the end of
// the header after a grace of kBodyGrace; a slower one is dropped (the
// connection closed unanswered).
inline constexpr std::size_t kMinBodyBytesPerSecond = 1024;
inline constexpr std::chrono::seconds kBodyGrace{2};

// The chunks of a streamed answer body.
class BodyStream {
 public:
  virtual ~BodyStream() = default;
  // The next chunk; none when the body is over.
  virtual asio::awaitable<std::optional<std::string>> next() = 0;
  // The client went away: end `next` promptly. Runs on the connection's
  // strand.
  virtual void peer_gone() = 0;
};

struct Answer {
  unsigned status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::shared_ptr<BodyStream> stream;  // set: headers now, then the chunks

  static Answer status_only(unsigned status) { return Answer{status, {}, {}, nullptr}; }
  static Answer json(unsigned status, std::string text) {
    return Answer{status, {{"content-type", "application/json"}}, std::move(text), nullptr};
  }
};

enum class BodyError { TooLarge, Unreadable };

// One request as the route handler sees it: the header is read; the body is
// read on demand.
struct BookedConnection;
class ConnectionBook;

class HttpRequest {
 public:
  HttpRequest(beast::tcp_stream& stream, beast::flat_buffer& buffer,
          bhttp::request_parser<bhttp::string_body>& parser)
      : stream_(stream), buffer_(buffer), parser_(parser) {}
  // While its body is read the connection is listed in `book` as one that
  // may be closed to make room (a client still sending is not served yet).
  void book_as(std::shared_ptr<ConnectionBook> book, std::shared_ptr<BookedConnection> self) {
    book_ = std::move(book);
    self_ = std::move(self);
  }

  bhttp::verb method() const { return parser_.get().method(); }
  // The target's path: the query dropped, an empty path as "/".
  std::string_view path() const;
  // The first header of that name (names compared without case).
  std::optional<std::string_view> header(std::string_view name) const;
  // Reads the whole body (at most kMaxBody bytes).
  asio::awaitable<std::expected<std::string, BodyError>> read_body();

  // Whether the connection can serve another request after this one.
  bool reusable() const;

 private:
  beast::tcp_stream& stream_;
  beast::flat_buffer& buffer_;
  bhttp::request_parser<bhttp::string_body>& parser_;
  std::shared_ptr<ConnectionBook> book_;
  std::shared_ptr<BookedConnection> self_;
  bool body_read_ = false;
  bool body_failed_ = false;
};

using Route = std::function<asio::awaitable<Answer>(HttpRequest&)>;

// One open connection as its listener's book sees it. `reading` and
// `doomed` are touched on the connection's strand only; `ticket` and
// `chosen` under the book's lock only.
struct BookedConnection {
  explicit BookedConnection(std::shared_ptr<beast::tcp_stream> s) : stream(std::move(s)) {}
  std::shared_ptr<beast::tcp_stream> stream;
  bool reading = false;  // waiting for the next request header, or its body
  bool doomed = false;   // chosen to make room: ends at its next step
  std::uint64_t ticket = 0;  // listed idle under this number; 0: not listed
  bool chosen = false;
};

// The open connections of one listener: how many there are, and which of
// them are idle (oldest first), so that the accept loop can make room by
// closing one. A connection counts as idle from the moment its answer is
// ready (or, new, from its accept) until its next request header has come,
// and again while its request body is being read. The book also holds the
// listener's rules for every connection: the Host check of a loopback bind
// and the cap on open event streams.
class ConnectionBook {
 public:
  // Set once, before the first connection.
  void set_rules(const tcp::endpoint& bound, std::size_t max_streams) {
    bound_ = bound.address();
    max_streams_ = max_streams;
  }
  const asio::ip::address& bound() const { return bound_; }
  // Takes one of the event-stream places; false when all are taken.
  bool open_stream();
  void close_stream() { --streams_; }
  std::size_t streams() const { return streams_.load(); }
  std::size_t max_streams() const { return max_streams_; }

  std::size_t open() const { return open_.load(); }
  void opened() { ++open_; }
  // The connection has ended (however it ended).
  void closed(BookedConnection& c);
  // Lists the connection idle, after every connection listed before it.
  void idle(const std::shared_ptr<BookedConnection>& c);
  void busy(BookedConnection& c);
  // Chooses the connection idle longest and ends it from its strand: a
  // pending read is cut short, an answer being written is finished first.
  // False when none is idle.
  bool close_oldest_idle();
  // Connections chosen by close_oldest_idle that have not ended yet.
  std::size_t closing() const;

  // Counts every end, every listing and every wake; `changed` completes once
  // the count differs from `seen`.
  std::uint64_t version() const;
  template <class Token>
  auto changed(std::uint64_t seen, Token&& token) {
    return asio::async_initiate<Token, void()>(
        [this, seen](auto handler) {
          std::unique_lock lock(mu_);
          if (version_ != seen) {
            lock.unlock();
            auto ex = asio::get_associated_executor(handler);
            asio::post(ex, std::move(handler));
            return;
          }
          waiter_ = [h = std::move(handler)]() mutable {
            auto ex = asio::get_associated_executor(h);
            asio::post(ex, std::move(h));
          };
        },
        token);
  }
  // Completes a pending `changed` (the listener is closing).
  void wake();

 private:
  // Bumps the count; the waiter, if any, to be run outside the lock.
  std::move_only_function<void()> bump_locked();

  std::atomic<std::size_t> open_{0};
  std::atomic<std::size_t> streams_{0};
  asio::ip::address bound_;
  std::size_t max_streams_ = SIZE_MAX;
  mutable std::mutex mu_;
  std::uint64_t next_ = 0;
  std::uint64_t version_ = 0;
  std::size_t closing_ = 0;
  std::map<std::uint64_t, std::weak_ptr<BookedConnection>> idle_;
  std::move_only_function<void()> waiter_;
};

// A bound listener. `run` accepts until `stop` is called.
//
// It keeps at most `max_connections` connections open, and at most
// stream_cap(max_connections) of them carrying an event stream (one more
// is answered 503). At the cap it waits
// for a newcomer; then it closes the connection idle longest to make room,
// one at a time, each time waiting for the one closed to end; while none is
// idle the newcomers wait in the kernel's backlog until a connection ends
// or turns idle. An
// accept that fails for want of descriptors or memory ("Too many open
// files") drops that connection, closes an idle one, backs off and goes on;
// so does any other failed accept. Only a closed listener ends the loop.
class Listener {
 public:
  static std::expected<std::unique_ptr<Listener>, McpWireError> bind(asio::io_context& io,
                                                                     const tcp::endpoint& ep, Route route,
                                                                     std::size_t max_connections);
  ~Listener();
  tcp::endpoint local_endpoint() const;
  // Accept loop: every connection is served on a strand of its own. Ends
  // with "accept: {}" (the system's error text) once the listener is closed.
  asio::awaitable<McpWireError> accept_loop();
  void close();
  std::size_t max_connections() const { return max_connections_; }
  std::size_t open_connections() const { return book_->open(); }

 private:
  Listener(asio::io_context& io, tcp::acceptor acc, Route route, std::size_t max_connections);
  // Accepts one pending connection and closes it at once, on the spare
  // descriptor kept for the purpose.
  void drop_one_pending();

  asio::io_context& io_;
  tcp::acceptor acceptor_;
  Route route_;
  std::size_t max_connections_;
  std::shared_ptr<ConnectionBook> book_ = std::make_shared<ConnectionBook>();
  int spare_fd_ = -1;
};

// The connection cap of a listener: `asked` (0: 1,024), and never more than
// the process's descriptor limit leaves room for, 64 descriptors kept back
// for everything else (at least 16 connections).
std::size_t connection_cap(std::size_t asked);

// The event streams a listener keeps open at most: half its connection cap
// (at least one), so that streams never take every place.
std::size_t stream_cap(std::size_t max_connections);

// Serves one connection until it ends; between requests it is listed in
// `book` as idle (when a book is given), and the book's rules apply.
asio::awaitable<void> serve_connection(std::shared_ptr<beast::tcp_stream> stream, Route route,
                                       std::shared_ptr<ConnectionBook> book = nullptr);

// The usual text of a socket address: a.b.c.d:port or [v6]:port.
std::string endpoint_text(const tcp::endpoint& ep);

// True when a Host header value names this loopback listener: `localhost`,
// an IPv4 address in 127.0.0.0/8, a bracketed IPv6 loopback address or the
// bound address itself, each with or without a port.
bool is_loopback_host(std::string_view host, const asio::ip::address& bound);

// True when `origin` is a loopback origin: http://localhost, http://127.0.0.1
// or http://[::1], with or without a port.
bool is_loopback_origin(std::string_view origin);

// Header value rule of the transports: visible ASCII and tab only,
// surrounding blanks trimmed, none when empty.
std::optional<std::string> clean_header_text(std::optional<std::string_view> value);

}  // namespace mcp::httpd
