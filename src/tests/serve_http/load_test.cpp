// `vorn serve` as a process under load: a long run_code in one Streamable
// HTTP session leaves another session's calls alone, and a server stopped
// by SIGTERM leaves a database file that holds every row by itself.
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <sys/wait.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include "audit/audit_log.hpp"
#include "tests/hook/process.hpp"

namespace {

namespace fs = std::filesystem;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = beast::http;
using tcp = asio::ip::tcp;

// Drives a real `vorn serve` process with hand-written JSON-RPC messages, over HTTP through
// Session or over a pair of pipes. For HTTP, start_streamable picks a port, spawns the server and
// repeats the handshake until it succeeds; the test then opens sessions of its own. The database
// tests call terminate before rows_in_a_copy_of_the_file, because the count is about what the
// stopped server left behind. The fixture's pid_ links these steps: TearDown kills and reaps a
// server that terminate has not already collected.
const char* kInit =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"t","version":"1"}}})";
// A notification has no id and gets no JSON-RPC answer: HTTP replies 202, and standard output gets
// no line for it.
const char* kInited = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";

// The source is spliced into a JSON string without escaping, so it must not contain double quotes,
// backslashes or line breaks.
std::string run_code_call(int id, const std::string& source) {
  return R"({"jsonrpc":"2.0","id":)" + std::to_string(id) +
         R"(,"method":"tools/call","params":{"name":"run_code","arguments":{"source":")" + source + R"("}}})";
}
const std::string kDenied =
    R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"write_file","arguments":{"path":"x","content":"y"}}})";

// Port 0 lets the kernel choose. The acceptor closes on return, which frees the port for the
// server to bind.
unsigned short free_port() {
  asio::io_context io;
  tcp::acceptor a(io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  return a.local_endpoint().port();
}

// One Streamable HTTP session on a connection of its own.
struct Session {
  asio::io_context io;
  // Built from io, so it must stay declared after it: members are initialised in declaration
  // order.
  beast::tcp_stream s{io};
  // Kept between posts, because a read may take in bytes past the current response that the next
  // read needs.
  beast::flat_buffer buf;
  std::string id;

  // True only after both handshake steps. The order matters: the answer to the first post supplies
  // the session id that the second one sends.
  bool open(unsigned short port) {
    beast::error_code ec;
    s.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    timeval tv{120, 0};
    ::setsockopt(s.socket().native_handle(), SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return post(kInit).first == 200 && post(kInited).first == 202;
  }
  // Returns the HTTP status and body. A transport failure gives status 0 with the error text in
  // place of the body, so a comparison with 200 fails and can still be explained.
  std::pair<unsigned, std::string> post(const std::string& body) {
    bhttp::request<bhttp::string_body> req{bhttp::verb::post, "/mcp", 11};
    req.set(bhttp::field::host, "127.0.0.1");
    req.set(bhttp::field::content_type, "application/json");
    req.set(bhttp::field::accept, "application/json, text/event-stream");
    if (!id.empty()) req.set("mcp-session-id", id);
    req.body() = body;
    // Sets the content length from the body, so it has to follow the assignment above.
    req.prepare_payload();
    beast::error_code ec;
    bhttp::write(s, req, ec);
    if (ec) return {0, ec.message()};
    bhttp::response<bhttp::string_body> res;
    bhttp::read(s, buf, res, ec);
    if (ec) return {0, ec.message()};
    // The header value is a view into res, which ends with this call, so the id is copied into a
    // string.
    if (auto it = res.find("mcp-session-id"); it != res.end()) id = std::string(it->value());
    return {res.result_int(), res.body()};
  }
};

class ServeUnderLoad : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = vorn::test::make_temp_dir("serve-load");
    fs::create_directory(dir_ / "ws");
  }
  void TearDown() override {
    // The guard matters: kill with -1 would signal every process this user may signal. A positive
    // pid here means the test ended without terminate.
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  // The two paths are written last, so they win over entries of the same name in extra.
  std::map<std::string, std::string> env(std::map<std::string, std::string> extra = {}) const {
    extra["VORN_WORKSPACE"] = (dir_ / "ws").string();
    extra["VORN_AUDIT_DB"] = (dir_ / "audit.db").string();
    return extra;
  }
  // `vorn serve` over Streamable HTTP; its port once it answers.
  unsigned short start_streamable() {
    const unsigned short port = free_port();
    // Opened for reading and writing because it serves as standard input as well as both outputs.
    const int devnull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    pid_ = vorn::test::spawn(
        {VORN_EXE, "serve"},
        env({{"VORN_HTTP_ADDR", "127.0.0.1:" + std::to_string(port)}, {"VORN_HTTP_MODE", "streamable"}}), dir_,
        devnull, devnull, devnull);
    ::close(devnull);
    // 600 tries with 50 ms pauses allow at least 30 seconds. A fresh Session per try keeps a
    // failed connection or old id out of the next one.
    for (int i = 0; i < 600; ++i) {
      Session probe;
      if (probe.open(port)) return port;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ADD_FAILURE() << "vorn serve did not come up";
    // ADD_FAILURE does not stop the test, so callers check for port 0 before going on.
    return 0;
  }
  // Stops the server with SIGTERM; true when it ended by that signal.
  bool terminate() {
    ::kill(pid_, SIGTERM);
    int st = 0;
    ::waitpid(pid_, &st, 0);
    // The process has been reaped and its pid may be reused, so TearDown must not signal it.
    pid_ = -1;
    return WIFSIGNALED(st) && WTERMSIG(st) == SIGTERM;
  }
  // The rows that a copy of the database file alone holds, verified.
  std::uint64_t rows_in_a_copy_of_the_file() {
    fs::create_directory(dir_ / "copy");
    // Only the main file is copied; a row that existed just in a file beside it would be missing
    // from the count.
    fs::copy_file(dir_ / "audit.db", dir_ / "copy" / "audit.db");
    auto log = vorn::audit::AuditLog::open((dir_ / "copy" / "audit.db").string(), std::nullopt);
    EXPECT_TRUE(log) << log.error().message();
    if (!log) return 0;
    auto n = log->verify();
    EXPECT_TRUE(n) << n.error().message();
    // A failed check yields 0, which matches none of the expected counts.
    return n.value_or(0);
  }

  fs::path dir_;
  pid_t pid_ = -1;
};

TEST_F(ServeUnderLoad, ALongRunCodeDoesNotDelayAnotherSessionsCall) {
  const unsigned short port = start_streamable();
  ASSERT_NE(port, 0);
  Session slow, quick;
  ASSERT_TRUE(slow.open(port));
  ASSERT_TRUE(quick.open(port));
  // Runs until the step ceiling ends it.
  auto long_run = std::async(std::launch::async, [&] { return slow.post(run_code_call(2, "for (;;) {}")); });
  // Gives the endless loop time to start, so that the quick call arrives while it is running.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto answer = quick.post(run_code_call(2, "1 + 1"));
  EXPECT_EQ(answer.first, 200u);
  EXPECT_NE(answer.second.find("result: 2"), std::string::npos) << answer.second;
  // A zero wait only polls: timeout means the long call is still unanswered although the quick one
  // is done.
  EXPECT_EQ(long_run.wait_for(std::chrono::seconds(0)), std::future_status::timeout)
      << "the quick call was answered only after the long one";
  const auto ended = long_run.get();
  EXPECT_EQ(ended.first, 200u);
  EXPECT_NE(ended.second.find("step limit exceeded"), std::string::npos) << ended.second;
}

TEST_F(ServeUnderLoad, AfterSigtermTheDatabaseFileAloneHoldsEveryRow_StreamableHttp) {
  const unsigned short port = start_streamable();
  ASSERT_NE(port, 0);
  Session s;
  ASSERT_TRUE(s.open(port));
  for (int i = 0; i < 5; ++i) ASSERT_EQ(s.post(kDenied).first, 200u);
  ASSERT_EQ(s.post(run_code_call(4, "6 * 7")).first, 200u);
  EXPECT_TRUE(terminate());
  // Five write_file calls and one run_code make 6 rows; the handshakes, including the probe's, add
  // none.
  EXPECT_EQ(rows_in_a_copy_of_the_file(), 6u);
}

TEST_F(ServeUnderLoad, AfterSigtermTheDatabaseFileAloneHoldsEveryRow_Stdio) {
  int in[2], out[2];
  // Close-on-exec keeps the test's own pipe ends out of the child, which gets the other two as its
  // standard descriptors.
  ASSERT_EQ(::pipe2(in, O_CLOEXEC), 0);
  ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
  const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  pid_ = vorn::test::spawn({VORN_EXE, "serve"}, env(), dir_, in[0], out[1], devnull);
  ::close(devnull);
  ::close(in[0]);
  ::close(out[1]);
  const std::string lines = std::string(kInit) + "\n" + kInited + "\n" + kDenied + "\n" + kDenied + "\n" +
                            kDenied + "\n";
  ASSERT_EQ(::write(in[1], lines.data(), lines.size()), static_cast<ssize_t>(lines.size()));
  // Four answers: the handshake's and the three calls'.
  std::string got;
  char buf[4096];
  while (std::count(got.begin(), got.end(), '\n') < 4) {
    const ssize_t n = ::read(out[0], buf, sizeof buf);
    // Zero means the server closed its output early. That end can be seen because the test closed
    // its own copy of out[1].
    ASSERT_GT(n, 0) << got;
    got.append(buf, static_cast<size_t>(n));
  }
  EXPECT_TRUE(terminate());  // standard input still open: the session was live
  ::close(in[1]);
  ::close(out[0]);
  EXPECT_EQ(rows_in_a_copy_of_the_file(), 3u);
}

}  // namespace
