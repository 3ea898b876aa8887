// The listener against a hostile local client: names other than loopback
// ones in Host (DNS rebinding), bodies sent too slowly, and event streams
// held open, each built here on loopback in modest numbers.
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/http_conn.hpp"
#include "http_fixture.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

using httptest::kInit;
// It has no id, so it is a notification: the server has nothing to answer and replies 202 with no
// result.
const char* kInitialized = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
const char* kList = R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})";

// The session and body are filled only when a whole answer was read; for a stream just the status
// is set.
struct Reply {
  unsigned status = 0;  // 0: no answer
  std::string session;
  std::string body;
};

// A raw client connection that sends what it is told.
struct Client {
  asio::io_context io;
  beast::tcp_stream s{io};
  beast::flat_buffer buf;

  // A failed connect is not reported here; it shows as status 0 from the next request.
  explicit Client(unsigned short port) {
    beast::error_code ec;
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    timeval tv{20, 0};
    ::setsockopt(s.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  }
  // Sends the text exactly as given, which allows what request() cannot build: HTTP/1.0, two Host
  // headers, a body that stops short. True means the bytes were handed to the socket, not that the
  // server read them.
  bool send_raw(const std::string& text) {
    beast::error_code ec;
    asio::write(s.socket(), asio::buffer(text), ec);
    return !ec;
  }
  // The answer's head (and a whole body when it is not a stream).
  Reply read_reply(bool stream = false) {
    Reply r;
    beast::error_code ec;
    // An open event stream has no end, so reading a whole message would block; only the header is
    // read. This also works for a refusal, whose body is then left unread.
    if (stream) {
      bhttp::response_parser<bhttp::empty_body> p;
      bhttp::read_header(s, buf, p, ec);
      if (!ec) r.status = p.get().result_int();
      return r;
    }
    bhttp::response<bhttp::string_body> res;
    bhttp::read(s, buf, res, ec);
    if (ec) return r;
    r.status = res.result_int();
    r.session = std::string(res["mcp-session-id"]);
    r.body = res.body();
    return r;
  }
  Reply request(bhttp::verb verb, const char* target, const std::string& body, const std::string& session = "",
                bool stream = false, const char* host = "127.0.0.1") {
    bhttp::request<bhttp::string_body> req{verb, target, 11};
    // A null host sends no Host header at all.
    if (host) req.set(bhttp::field::host, host);
    req.set(bhttp::field::content_type, "application/json");
    req.set(bhttp::field::accept, "application/json, text/event-stream");
    if (!session.empty()) req.set("mcp-session-id", session);
    if (verb != bhttp::verb::get) req.body() = body;
    req.prepare_payload();
    beast::error_code ec;
    bhttp::write(s, req, ec);
    if (ec) return {};
    return read_reply(stream);
  }
  // Waits for the close by reading one byte, so an answer that arrives instead gives false and
  // loses that byte. A reset counts too, as closing a socket with unread input can send one.
  bool closed_by_server() {
    char c;
    beast::error_code ec;
    s.read_some(asio::buffer(&c, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }
};

// A cap of 0 leaves the choice to the server. The handler and the server share one session table,
// so the handler can push into the sessions the server opens.
std::unique_ptr<httptest::RunningServer> streamable(std::size_t max_connections = 0) {
  auto table = mcp::new_session_table();
  mcp::HttpServerOptions o;
  o.max_connections = max_connections;
  auto s = mcp::bind_streamable_http(httptest::loopback0(), std::make_shared<httptest::TestHandler>(table),
                                     httptest::test_info(), table, std::make_shared<httptest::TestAuth>(), o);
  EXPECT_TRUE(s.has_value());
  return std::make_unique<httptest::RunningServer>(std::move(*s));
}

// A new Streamable HTTP session, handshake done; its id.
std::string handshake(unsigned short port) {
  // This connection closes on return, but the session does not end with it: the tests use the id
  // on other connections.
  Client c(port);
  Reply r = c.request(bhttp::verb::post, "/mcp", kInit);
  EXPECT_EQ(r.status, 200u);
  EXPECT_EQ(c.request(bhttp::verb::post, "/mcp", kInitialized, r.session).status, 202u);
  return r.session;
}

TEST(HostCheck, LoopbackNamesAndAddressesOnly) {
  const auto v4 = asio::ip::make_address("127.0.0.1");
  const auto v6 = asio::ip::make_address("::1");
  struct Row {
    const char* host;
    bool ok;
  } rows[] = {
      {"localhost", true},         {"LOCALHOST:8080", true},      {"127.0.0.1", true},
      {"127.0.0.1:18766", true},   {"127.9.8.7:1", true},         {"[::1]", true},
      {"[::1]:18766", true},       {"[0:0:0:0:0:0:0:1]:80", true}, {"evil.example.com", false},
      {"evil.example.com:18766", false}, {"localhost.evil.example.com", false}, {"127.0.0.1.nip.io", false},
      {"10.0.0.1:80", false},      {"0.0.0.0", false},            {"127.1", false},
      {"0177.0.0.1", false},       {"2130706433", false},         {"[::ffff:7f00:1]", false},
      {"[::1]x", false},           {"localhost:", false},         {"localhost:80x", false},
      {"", false},                 {"[fe80::1%25lo]", false},
  };
  for (const auto& row : rows) EXPECT_EQ(mcp::httpd::is_loopback_host(row.host, v4), row.ok) << row.host;
  EXPECT_TRUE(mcp::httpd::is_loopback_host("[::1]:9", v6));
}

TEST(HostCheck, EveryEndpointRefusesAForeignHostBeforeAnySessionOrStream) {
  auto server = streamable();
  const unsigned short port = server->port();
  // Made with a loopback Host before the refusals, so that the 403 for the stream below cannot
  // come from an unknown session.
  const std::string sid = handshake(port);
  const char* evil = "evil.example.com:18766";
  {
    Client c(port);
    EXPECT_EQ(c.request(bhttp::verb::post, "/mcp", kInit, "", false, evil).status, 403u);
  }
  {
    Client c(port);
    EXPECT_EQ(c.request(bhttp::verb::get, "/mcp", "", sid, true, evil).status, 403u);
  }
  {
    Client c(port);
    // TestAuth offers no resource metadata, yet the answer is 403: the Host is judged before the
    // endpoint gives its own answer.
    EXPECT_EQ(c.request(bhttp::verb::get, "/.well-known/oauth-protected-resource", "", "", false, evil).status,
              403u);
  }
  // The session's own stream is still free, and loopback names pass.
  for (const char* host : {"localhost", "127.0.0.1:1", "[::1]"}) {
    Client c(port);
    EXPECT_EQ(c.request(bhttp::verb::post, "/mcp", kList, sid, false, host).status, 200u) << host;
  }
  Client stream(port);
  EXPECT_EQ(stream.request(bhttp::verb::get, "/mcp", "", sid, true).status, 200u);
  // HTTP/1.0 without Host is served.
  Client old(port);
  const std::string body = kList;
  // Written by hand because request() always sends HTTP/1.1, where a Host is required.
  ASSERT_TRUE(old.send_raw("POST /mcp HTTP/1.0\r\ncontent-type: application/json\r\nmcp-session-id: " + sid +
                           "\r\ncontent-length: " + std::to_string(body.size()) + "\r\n\r\n" + body));
  EXPECT_EQ(old.read_reply().status, 200u);
  // Two Host headers, one foreign: refused.
  Client two(port);
  // The loopback name comes first, so a check of the first Host alone would let this through.
  ASSERT_TRUE(two.send_raw("POST /mcp HTTP/1.1\r\nhost: localhost\r\nhost: evil.example.com\r\n"
                           "content-type: application/json\r\ncontent-length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body));
  EXPECT_EQ(two.read_reply().status, 403u);
}

TEST(HostCheck, AForeignHostCannotTakeTheSseSlot) {
  mcp::HttpServerOptions o;
  auto s = mcp::bind_sse(httptest::loopback0(), std::make_shared<httptest::TestHandler>(), httptest::test_info(),
                         std::make_shared<httptest::TestAuth>(), o);
  ASSERT_TRUE(s.has_value());
  httptest::RunningServer server(std::move(*s));
  Client evil(server.port());
  // This client stays connected to the end of the test, so the 200 for the real one shows that the
  // refused request holds no slot.
  EXPECT_EQ(evil.request(bhttp::verb::get, "/sse", "", "", true, "evil.example.com:18766").status, 403u);
  Client evil_post(server.port());
  EXPECT_EQ(evil_post.request(bhttp::verb::post, "/messages", kInit, "", false, "evil.example.com").status, 403u);
  Client real(server.port());
  EXPECT_EQ(real.request(bhttp::verb::get, "/sse", "", "", true, "localhost:1").status, 200u);
}

// A body sent one byte at a time, slower than the minimum rate.
struct SlowBody {
  // Held by pointer because a Client cannot be moved (its io_context cannot), while the vector
  // below has to move and replace its elements.
  std::unique_ptr<Client> c;
  explicit SlowBody(unsigned short port) : c(std::make_unique<Client>(port)) {
    // Promises 100000 bytes, sends one and then stays silent. The result is ignored, since at the
    // cap the server may already have closed the connection.
    c->send_raw("POST /mcp HTTP/1.1\r\nhost: 127.0.0.1\r\ncontent-type: application/json\r\n"
                "content-length: 100000\r\n\r\n{");
  }
};

TEST(SlowBodies, ABodyBelowTheMinimumRateIsDropped) {
  auto server = streamable();
  SlowBody slow(server->port());
  const auto t0 = Clock::now();
  EXPECT_TRUE(slow.c->closed_by_server());
  // Dropped after the grace, long before the header deadline.
  EXPECT_LT(Clock::now() - t0, mcp::httpd::kRequestReadTimeout);
}

TEST(SlowBodies, AtTheCapSlowBodiesMakeRoomForANewClient) {
  constexpr std::size_t kCap = 16;
  auto server = streamable(kCap);
  const unsigned short port = server->port();
  // Made before the load, so the probes below can show that an established session still works in
  // the crowd.
  const std::string sid = handshake(port);
  // Twice the cap of slow bodies, reopened as they are dropped, while the
  // probes run.
  std::vector<SlowBody> load;
  // 32 connections against a cap of 16, so the server has to drop some before the first probe is
  // even served.
  for (std::size_t i = 0; i < 2 * kCap; ++i) load.emplace_back(port);
  for (int round = 0; round < 3; ++round) {
    // Three requests on one connection: the newcomer must be let in and also not be dropped
    // between its own requests.
    Client fresh(port);
    Reply init = fresh.request(bhttp::verb::post, "/mcp", kInit);
    EXPECT_EQ(init.status, 200u) << round;
    EXPECT_EQ(fresh.request(bhttp::verb::post, "/mcp", kInitialized, init.session).status, 202u);
    EXPECT_EQ(fresh.request(bhttp::verb::post, "/mcp", kList, init.session).status, 200u);
    Client old(port);
    EXPECT_EQ(old.request(bhttp::verb::post, "/mcp", kList, sid).status, 200u) << round;
    // The new connection opens before the assignment destroys the old one, so the pressure does
    // not let up between rounds.
    for (auto& b : load) b = SlowBody(port);
  }
}

TEST(EventStreams, StreamsAreCappedBelowTheConnectionCap) {
  constexpr std::size_t kCap = 16;
  auto server = streamable(kCap);
  const unsigned short port = server->port();
  // Taken from the server's own rule instead of a fixed number, so the test follows when that rule
  // changes.
  const std::size_t streams = mcp::httpd::stream_cap(kCap);
  ASSERT_LT(streams, kCap);
  // This session opens no stream until the cap is reached, so its 503 below comes from the cap and
  // not from a stream it already has.
  const std::string established = handshake(port);
  std::vector<std::unique_ptr<Client>> held;
  for (std::size_t i = 0; i < streams; ++i) {
    // A session for each stream, so that the cap over all sessions is what gets filled. The
    // handshake's own connection is closed again before the stream opens.
    const std::string sid = handshake(port);
    held.push_back(std::make_unique<Client>(port));
    ASSERT_EQ(held.back()->request(bhttp::verb::get, "/mcp", "", sid, true).status, 200u) << i;
  }
  // One stream more is refused; other requests are served.
  Client over(port);
  EXPECT_EQ(over.request(bhttp::verb::get, "/mcp", "", established, true).status, 503u);
  Client fresh(port);
  EXPECT_EQ(fresh.request(bhttp::verb::post, "/mcp", kInit).status, 200u);
  Client old(port);
  EXPECT_EQ(old.request(bhttp::verb::post, "/mcp", kList, established).status, 200u);
  // A stream that ends gives its place back.
  held.pop_back();
  Reply again{};
  // The server may notice the closed stream only a little later, so this asks up to 100 times, 20
  // ms apart, about two seconds of waiting in all. Each try has a new connection, because a
  // refused one still has an unread body.
  for (int i = 0; i < 100 && again.status != 200; ++i) {
    Client c(port);
    again = c.request(bhttp::verb::get, "/mcp", "", established, true);
    if (again.status != 200) ::usleep(20'000);
  }
  EXPECT_EQ(again.status, 200u);
}

}  // namespace
