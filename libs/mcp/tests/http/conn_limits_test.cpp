// The listener under abuse: a process out of descriptors keeps serving once
// some are free again, and at the connection cap the connection idle
// longest makes room for a newcomer.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "http/http_conn.hpp"
#include "http_fixture.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

using httptest::kInit;

// One POST /mcp on a connection of its own; the status, 0 when the
// connection failed.
struct Conn {
  asio::io_context io;
  beast::tcp_stream s{io};
  beast::flat_buffer buf;
  bool connect(unsigned short port) {
    beast::error_code ec;
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    // Blocking reads give up rather than hang when no answer comes.
    timeval tv{20, 0};
    ::setsockopt(s.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return true;
  }
  unsigned request(bhttp::verb verb, const char* target, const std::string& body, bool keep_alive = true) {
    bhttp::request<bhttp::string_body> req{verb, target, 11};
    req.keep_alive(keep_alive);
    req.set(bhttp::field::host, "127.0.0.1");
    req.set(bhttp::field::content_type, "application/json");
    req.set(bhttp::field::accept, "application/json, text/event-stream");
    if (verb != bhttp::verb::get) req.body() = body;
    req.prepare_payload();
    beast::error_code ec;
    bhttp::write(s, req, ec);
    if (ec) return 0;
    bhttp::response<bhttp::string_body> res;
    bhttp::read(s, buf, res, ec);
    if (ec) return 0;
    return res.result_int();
  }
  // True when the server has closed this connection.
  bool closed_by_server() {
    char c;
    beast::error_code ec;
    s.read_some(asio::buffer(&c, 1), ec);
    return ec == asio::error::eof || ec == asio::error::connection_reset;
  }
};

using Bind = std::function<std::expected<std::unique_ptr<mcp::HttpServer>, mcp::McpWireError>(
    const mcp::HttpServerOptions&)>;

struct Mode {
  const char* name;
  Bind bind;
  bhttp::verb verb;
  const char* target;  // a request each transport answers at once
  unsigned status;
};

std::vector<Mode> modes() {
  auto auth = std::make_shared<httptest::TestAuth>();
  return {
      {"streamable",
       [auth](const mcp::HttpServerOptions& o) {
         auto table = mcp::new_session_table();
         return mcp::bind_streamable_http(httptest::loopback0(), std::make_shared<httptest::TestHandler>(table),
                                          httptest::test_info(), table, auth, o);
       },
       bhttp::verb::post, "/mcp", 200},
      {"sse",
       [auth](const mcp::HttpServerOptions& o) {
         return mcp::bind_sse(httptest::loopback0(), std::make_shared<httptest::TestHandler>(),
                              httptest::test_info(), auth, o);
       },
       bhttp::verb::get, "/nothing-here", 404},
  };
}

// The server is in this process: once the test has taken every descriptor
// but one and a client's socket has taken that, the server's accept fails
// with "Too many open files". While descriptors are short nothing else of
// the server's may be under way (the sanitizers' own checks need a
// descriptor or two), so the request before is answered on a connection the
// server closes after its answer, and the test waits for that close.
TEST(HttpLimits, RunningOutOfDescriptorsDoesNotEndTheServer) {
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 512);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  for (const Mode& m : modes()) {
    auto server = m.bind({});
    ASSERT_TRUE(server) << m.name;
    httptest::RunningServer running(std::move(*server));
    {
      Conn before;
      ASSERT_TRUE(before.connect(running.port()));
      EXPECT_EQ(before.request(m.verb, m.target, kInit, /*keep_alive=*/false), m.status) << m.name;
      ASSERT_TRUE(before.closed_by_server()) << m.name;
    }
    Conn starved;  // made before the descriptors run out (its io_context takes some)
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
    ASSERT_FALSE(taken.empty());
    ::close(taken.back());
    taken.pop_back();
    const bool connected = starved.connect(running.port());
    // Dropped, not left hanging.
    const bool dropped = connected && starved.closed_by_server();
    for (int fd : taken) ::close(fd);
    EXPECT_TRUE(connected) << m.name;
    EXPECT_TRUE(dropped) << m.name;
    // Descriptors free again: the same server answers.
    Conn after;
    ASSERT_TRUE(after.connect(running.port())) << m.name;
    EXPECT_EQ(after.request(m.verb, m.target, kInit), m.status) << m.name;
  }
  ::setrlimit(RLIMIT_NOFILE, &old);
}

// Each connection turns idle when its answer is ready, so the order of idle
// connections follows the order of the answers the test has read; at the
// cap nothing is closed until a newcomer waits, and then exactly one.
TEST(HttpLimits, AtTheCapTheLongestIdleConnectionMakesRoom) {
  for (const Mode& m : modes()) {
    mcp::HttpServerOptions opts;
    opts.max_connections = 3;
    auto server = m.bind(opts);
    ASSERT_TRUE(server) << m.name;
    EXPECT_EQ((*server)->max_connections(), 3u);
    httptest::RunningServer running(std::move(*server));
    // Three connections, each served once and then idle, oldest first.
    std::vector<std::unique_ptr<Conn>> idle;
    for (int i = 0; i < 3; ++i) {
      idle.push_back(std::make_unique<Conn>());
      ASSERT_TRUE(idle.back()->connect(running.port()));
      ASSERT_EQ(idle.back()->request(m.verb, m.target, kInit), m.status) << m.name;
    }
    Conn late;
    ASSERT_TRUE(late.connect(running.port()));
    EXPECT_EQ(late.request(m.verb, m.target, kInit), m.status) << m.name;
    EXPECT_TRUE(idle[0]->closed_by_server()) << m.name;
    // The others were left alone.
    EXPECT_EQ(idle[1]->request(m.verb, m.target, kInit), m.status) << m.name;
    EXPECT_EQ(idle[2]->request(m.verb, m.target, kInit), m.status) << m.name;
    EXPECT_EQ(late.request(m.verb, m.target, kInit), m.status) << m.name;
  }
}

TEST(HttpLimits, TheCapNeverExceedsWhatTheDescriptorLimitLeaves) {
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &old), 0);
  rlimit low = old;
  low.rlim_cur = std::min<rlim_t>(old.rlim_cur, 200);
  ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &low), 0);
  EXPECT_EQ(mcp::httpd::connection_cap(0), std::min<std::size_t>(1024, low.rlim_cur - 64));
  EXPECT_EQ(mcp::httpd::connection_cap(5), 5u);
  ::setrlimit(RLIMIT_NOFILE, &old);
  if (old.rlim_cur == RLIM_INFINITY || old.rlim_cur >= 1024 + 64) {
    EXPECT_EQ(mcp::httpd::connection_cap(0), 1024u);
  }
}

}  // namespace
