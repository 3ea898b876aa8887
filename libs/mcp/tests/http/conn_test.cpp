// Connection behaviour: handler work runs off the I/O threads, a client
// that never finishes its request header is cut off, and a request body is
// read the same however its bytes arrive.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "http_fixture.hpp"

namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

// tools/call "wait" blocks until a tools/call "release" arrives.
class GateHandler final : public mcp::McpHandler {
 public:
  // Answers an empty object whatever the method; the gate exists only in the overload that takes a
  // context.
  asio::awaitable<mcp::RequestOutcome> handle_request(mcp::McpMethod, mcp::json) override {
    co_return mcp::json::object();
  }
  // The wait blocks the thread it runs on, not just the coroutine, so it stands for a handler that
  // does slow blocking work. Any tools/call other than "wait" opens the gate, one without a name
  // included, since value() then gives "".
  asio::awaitable<mcp::RequestOutcome> handle_request_with_context(const mcp::RequestContext&, mcp::McpMethod m,
                                                                   mcp::json p) override {
    if (m == mcp::McpMethod::ToolsCall && p.value("name", "") == "wait") {
      std::unique_lock lock(mu_);
      // Waiting on open_ rather than on the signal alone means a release that came first is not
      // lost: the wait then returns at once. While waiting, the lock is given up, so the releasing
      // call can take mu_.
      cv_.wait(lock, [&] { return open_; });
    } else if (m == mcp::McpMethod::ToolsCall) {
      std::lock_guard lock(mu_);
      open_ = true;
      cv_.notify_all();
    }
    co_return mcp::json{{"content", mcp::json::array()}};
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  // Guarded by mu_. It only goes from false to true, so one handler object can hold a caller back
  // for one round only.
  bool open_ = false;
};

// A blocking client on one connection. It uses the throwing forms of connect, write and read, so a
// connection failure ends the test with an exception instead of a status.
struct SyncClient {
  asio::io_context io;
  beast::tcp_stream s{io};
  // Kept between answers: a read may take in bytes beyond the message it returns, and the next
  // read starts with them.
  beast::flat_buffer buf;
  std::string session;
  explicit SyncClient(unsigned short port) { s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port)); }
  bhttp::response<bhttp::string_body> post(const std::string& body) {
    bhttp::request<bhttp::string_body> req{bhttp::verb::post, "/mcp", 11};
    req.set(bhttp::field::host, "127.0.0.1");
    if (!session.empty()) req.set("mcp-session-id", session);
    req.body() = body;
    req.prepare_payload();
    bhttp::write(s, req);
    bhttp::response<bhttp::string_body> res;
    bhttp::read(s, buf, res);
    // The id is taken from whichever answer carries it and sent with each later post, so
    // handshake() has to run before call().
    if (auto it = res.find("mcp-session-id"); it != res.end()) session = std::string(it->value());
    return res;
  }
  // The order matters: the answer to initialize brings the session id that the second post sends.
  // Neither status is checked here.
  void handshake() {
    post(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})");
    post(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
  }
  unsigned call(const char* tool) {
    // The tool name is pasted in unescaped, so it must not contain quotes or backslashes.
    return post(std::string(R"({"jsonrpc":"2.0","id":2,"method":"tools/call","params":{"name":")") + tool + "\"}}")
        .result_int();
  }
};

TEST(HttpConnections, ASlowHandlerDoesNotHoldTheNetworkLoop) {
  auto table = mcp::new_session_table();
  mcp::HttpServerOptions opts;
  opts.io_threads = 1;  // one I/O thread: a handler run on it would block every connection
  // One thread for the call that waits and one left for the release that frees it; with a single
  // thread the release could queue behind the very call it has to end.
  opts.blocking_threads = 2;
  auto server = mcp::bind_streamable_http(httptest::loopback0(), std::make_shared<GateHandler>(),
                                          httptest::test_info(), table, std::make_shared<httptest::TestAuth>(), opts);
  ASSERT_TRUE(server);
  httptest::RunningServer running(std::move(*server));
  SyncClient a(running.port()), b(running.port());
  a.handshake();
  b.handshake();
  // launch::async forces a thread of its own; a deferred call would not start before get(), after
  // the release. Client a is used only by that thread from here on, and b only by this one.
  auto waiting = std::async(std::launch::async, [&] { return a.call("wait"); });
  EXPECT_EQ(b.call("release"), 200u);
  // get() joins the thread and rethrows what the client threw, so a dropped connection fails the
  // test here.
  EXPECT_EQ(waiting.get(), 200u);
}

TEST(HttpConnections, AnUnfinishedRequestHeaderIsCutOff) {
  auto table = mcp::new_session_table();
  auto server = mcp::bind_streamable_http(httptest::loopback0(), std::make_shared<httptest::TestHandler>(),
                                          httptest::test_info(), table, std::make_shared<httptest::TestAuth>());
  ASSERT_TRUE(server);
  httptest::RunningServer running(std::move(*server));
  asio::io_context io;
  tcp::socket sock(io);
  sock.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), running.port()));
  // One header line and no blank line after it, so the header stays open and the server goes on
  // waiting for the rest.
  asio::write(sock, asio::buffer(std::string("POST /mcp HTTP/1.1\r\nHost: x\r\n")));
  // The server gives up on the header after its read timeout and closes; a
  // read here then ends (no answer is owed to a request never completed).
  char c;
  beast::error_code ec;
  // This blocks until the server closes, so the test lasts as long as the server's read timeout.
  // Zero bytes with eof means an orderly close with no error answer before it.
  const std::size_t n = asio::read(sock, asio::buffer(&c, 1), ec);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(ec, asio::error::eof);
}

// A body may come in the header's own packet, after it, in pieces, chunked,
// or together with the next request; each way gives the same answers.
TEST(HttpConnections, ABodyIsReadHoweverItArrives) {
  auto table = mcp::new_session_table();
  auto server = mcp::bind_streamable_http(httptest::loopback0(), std::make_shared<httptest::TestHandler>(),
                                          httptest::test_info(), table, std::make_shared<httptest::TestAuth>());
  ASSERT_TRUE(server);
  httptest::RunningServer running(std::move(*server));
  // An initialize request needs no earlier session, so each case below can stand alone on a new
  // connection.
  const std::string body =
      R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
  // Left without its closing blank line, so that either way of framing the body can be added to
  // it.
  const std::string head = "POST /mcp HTTP/1.1\r\nHost: localhost\r\nContent-Type: application/json\r\n";
  const std::string sized = head + "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n";
  const std::string chunked = head + "Transfer-Encoding: chunked\r\n\r\n";
  // A chunk's size line is in hex: 10 gives "a" and CRLF.
  const auto hex = [](std::size_t n) { return fmt::format("{:x}\r\n", n); };
  const std::string chunks =
      hex(10) + body.substr(0, 10) + "\r\n" + hex(body.size() - 10) + body.substr(10) + "\r\n0\r\n\r\n";
  // A complete body by its Content-Length of 1, but not valid JSON: the request is refused while
  // the connection can still carry the next one.
  const std::string not_json = "{";
  const std::string bad = head + "Content-Length: 1\r\n\r\n" + not_json;
  struct Case {
    const char* name;
    std::vector<std::string> pieces;  // written one after another
    std::vector<unsigned> statuses;   // the answers, in order
  };
  // "Body in pieces" cuts the 146 bytes into 7, 30 and 109. In the last two cases the server reads
  // past the end of the first request and has to keep those bytes for the second.
  const std::vector<Case> cases = {
      {"header and body together", {sized + body}, {200}},
      {"body after the header", {sized, body}, {200}},
      {"body in pieces", {sized + body.substr(0, 7), body.substr(7, 30), body.substr(37)}, {200}},
      {"chunked, whole", {chunked + chunks}, {200}},
      {"chunked, split inside a chunk", {chunked + chunks.substr(0, 20), chunks.substr(20)}, {200}},
      {"two requests in one write", {sized + body + sized + body}, {200, 200}},
      {"a bad body, then a good request", {bad + sized + body}, {400, 200}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    asio::io_context io;
    tcp::socket sock(io);
    sock.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), running.port()));
    // Without this the kernel may hold a small piece back until the one before is acknowledged,
    // and join it with the next.
    sock.set_option(tcp::no_delay(true));
    for (const std::string& piece : c.pieces) {
      asio::write(sock, asio::buffer(piece));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));  // separate packets, most of the time
    }
    // Shared by all reads of the case, because two answers can arrive in one read and the second
    // must not be lost.
    beast::flat_buffer buf;
    for (unsigned want : c.statuses) {
      bhttp::response<bhttp::string_body> res;
      beast::error_code ec;
      bhttp::read(sock, buf, res, ec);
      ASSERT_FALSE(ec) << ec.message();
      EXPECT_EQ(res.result_int(), want);
      // The version in the body shows that initialize was really parsed and answered; for a 400
      // only the status counts.
      if (want == 200) {
        EXPECT_NE(res.body().find("\"protocolVersion\""), std::string::npos) << res.body();
      }
    }
  }
}

}  // namespace
