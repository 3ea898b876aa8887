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

#include <boost/asio/awaitable.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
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

// Largest request body accepted (4 MiB); a longer one is answered 413.
inline constexpr std::size_t kMaxBody = 4 * 1024 * 1024;
// A client must deliver a request's header (and then its body) within this.
inline constexpr std::chrono::seconds kRequestReadTimeout{30};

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
class HttpRequest {
 public:
  HttpRequest(beast::tcp_stream& stream, beast::flat_buffer& buffer,
          bhttp::request_parser<bhttp::string_body>& parser)
      : stream_(stream), buffer_(buffer), parser_(parser) {}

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
  bool body_read_ = false;
  bool body_failed_ = false;
};

using Route = std::function<asio::awaitable<Answer>(HttpRequest&)>;

// The open connections of one listener: how many there are, and which of
// them wait idle for their next request (oldest first), so that the accept
// loop can make room by closing one.
class ConnectionBook {
 public:
  std::size_t open() const { return open_.load(); }
  void opened() { ++open_; }
  void closed() { --open_; }
  // Marks the connection idle; the ticket is handed back by `busy`.
  std::uint64_t idle(const std::shared_ptr<beast::tcp_stream>& stream);
  void busy(std::uint64_t ticket);
  // Closes the connection idle longest; false when none is idle.
  bool close_oldest_idle();

 private:
  std::atomic<std::size_t> open_{0};
  std::mutex mu_;
  std::uint64_t next_ = 0;
  std::map<std::uint64_t, std::weak_ptr<beast::tcp_stream>> idle_;
};

// A bound listener. `run` accepts until `stop` is called.
//
// It keeps at most `max_connections` connections open: at the cap it closes
// the connection idle longest to make room, and when none is idle it stops
// accepting (the kernel's backlog holds the newcomers) until one ends. An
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

// Serves one connection until it ends; between requests it is listed in
// `book` as idle (when a book is given).
asio::awaitable<void> serve_connection(std::shared_ptr<beast::tcp_stream> stream, Route route,
                                       std::shared_ptr<ConnectionBook> book = nullptr);

// The usual text of a socket address: a.b.c.d:port or [v6]:port.
std::string endpoint_text(const tcp::endpoint& ep);

// True when `origin` is a loopback origin: http://localhost, http://127.0.0.1
// or http://[::1], with or without a port.
bool is_loopback_origin(std::string_view origin);

// Header value rule of the transports: visible ASCII and tab only,
// surrounding blanks trimmed, none when empty.
std::optional<std::string> clean_header_text(std::optional<std::string_view> value);

}  // namespace mcp::httpd
