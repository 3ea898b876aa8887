// The HTTP serve path: the socket address, the mode, the refusals, and a
// listener that cannot bind. Each case ends by itself; `vorn serve` runs as
// a process with only the VORN_ variables given.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "serve/http_serve.hpp"

namespace {

namespace fs = std::filesystem;

// Runs the vorn binary through a shell with a cleared environment and judges it by exit status,
// captured standard error and whether an audit database file appeared. The fixture gives a test
// its own temporary directory, and run_serve builds the command around it and returns a Served,
// whose status is -1 when the command did not exit normally. TakenPort occupies a loopback port so
// that an otherwise valid serve ends with a bind error instead of running on. The address parser
// is tested directly, without a process.
struct Served {
  int status = -1;
  std::string err;
};

class HttpServe : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so the template must be a mutable string that
    // then holds the real name.
    std::string tmpl = (fs::temp_directory_path() / "vorn-http-serve-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    fs::create_directory(dir_ / "ws");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The entries of vars are NAME=value pairs put between single quotes, so spaces reach the
  // program intact, but a value must not contain a single quote itself.
  Served run_serve(const std::vector<std::string>& vars) {
    std::string cmd = "env -i";
    // env -i drops the whole environment; these names are copied back when set, and an unset one
    // is left out rather than passed as empty.
    for (const char* keep : {"PATH", "HOME", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) cmd += std::string(" '") + keep + "=" + v + "'";
    cmd += " 'VORN_WORKSPACE=" + (dir_ / "ws").string() + "' 'VORN_AUDIT_DB=" + audit_db().string() + "'";
    for (const auto& v : vars) cmd += " '" + v + "'";
    // std::system blocks until the command ends, so a case has to make serve fail; one that
    // managed to listen would hang the test.
    cmd += std::string(" ") + VORN_EXE + " serve </dev/null >/dev/null 2>'" + (dir_ / "err").string() + "'";
    Served r;
    const int raw = std::system(cmd.c_str());
    // The raw value is a wait status, not the exit code: on Linux an exit with 1 arrives as 256
    // and has to be decoded.
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    std::ifstream f(dir_ / "err");
    std::stringstream ss;
    ss << f.rdbuf();
    r.err = ss.str();
    return r;
  }
  fs::path audit_db() const { return dir_ / "audit.db"; }

  fs::path dir_;
};

// A listening socket on a loopback port, so that serving there fails.
struct TakenPort {
  TakenPort() {
    fd = ::socket(AF_INET, SOCK_STREAM, 0);
    // The zeroed address leaves the port at 0, so the kernel picks a free one and getsockname has
    // to read it back.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd, 1);
    socklen_t len = sizeof a;
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
    port = ntohs(a.sin_port);
  }
  ~TakenPort() { ::close(fd); }
  int fd;
  unsigned port;
};

TEST(SocketAddress, Parsing) {
  using vorn::serve::parse_socket_address;
  auto v4 = parse_socket_address("127.0.0.1:8080");
  ASSERT_TRUE(v4);
  EXPECT_EQ(v4->address().to_string(), "127.0.0.1");
  EXPECT_EQ(v4->port(), 8080);
  auto v6 = parse_socket_address("[::1]:9");
  ASSERT_TRUE(v6);
  EXPECT_TRUE(v6->address().is_v6());
  EXPECT_EQ(v6->port(), 9);
  // Among these, 65536 is one past the largest 16-bit port, 01 has a leading zero, ::1:80 lacks
  // the brackets IPv6 needs, and an IPv4 address may not have them.
  for (const char* bad : {"localhost:8080", "127.0.0.1", "127.0.0.1:", "127.0.0.1:65536", "1.2.3:80",
                          "1.2.3.4.5:80", "256.1.1.1:80", "01.2.3.4:80", "::1:80", "[::1]", "[::1]:x",
                          " 127.0.0.1:80", "127.0.0.1:+80", "[127.0.0.1]:80", ""})
    EXPECT_EQ(parse_socket_address(bad).error(), "invalid socket address syntax") << bad;
}

TEST_F(HttpServe, HostNameIsRefusedBeforeTheGatewayIsBuilt) {
  auto r = run_serve({"VORN_HTTP_ADDR=localhost:8080"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("VORN_HTTP_ADDR 'localhost:8080' is not a valid socket address: invalid socket address "
                       "syntax"),
            std::string::npos)
      << r.err;
  // With no database file, the refusal must have come before the audit log was opened.
  EXPECT_FALSE(fs::exists(audit_db()));
}

TEST_F(HttpServe, UnknownModeIsRefusedBeforeTheGatewayIsBuilt) {
  // The message below quotes 'websocket', so the mode is trimmed and lower-cased before it is
  // compared and reported.
  auto r = run_serve({"VORN_HTTP_ADDR=127.0.0.1:1", "VORN_HTTP_MODE= WebSocket "});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("VORN_HTTP_MODE 'websocket' is unknown (use 'streamable' or 'sse')"), std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(audit_db()));
}

TEST_F(HttpServe, TlsInSseModeIsRefusedBeforeTheGatewayIsBuilt) {
  auto r = run_serve({"VORN_HTTP_ADDR=127.0.0.1:1", "VORN_HTTP_MODE=SSE", "VORN_TLS_CERT="});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("VORN_TLS_* is set, but TLS serve is supported only with VORN_HTTP_MODE=streamable"),
            std::string::npos)
      << r.err;
  EXPECT_FALSE(fs::exists(audit_db()));
}

TEST_F(HttpServe, TlsInStreamableModeIsRefusedAfterTheGatewayIsBuilt) {
  auto r = run_serve({"VORN_HTTP_ADDR=127.0.0.1:1", "VORN_HTTP_MODE= HTTP ", "VORN_TLS_KEY=k.pem"});
  // Status 2 sets this refusal apart from the configuration errors above, which end with 1. The
  // padded capital HTTP is accepted as a mode, or the unknown-mode error would have come first.
  EXPECT_EQ(r.status, 2);
  EXPECT_NE(r.err.find("VORN_TLS_*"), std::string::npos) << r.err;
  EXPECT_TRUE(fs::exists(audit_db()));
  // The refusal comes before the banner, so nothing claims that the server is up.
  EXPECT_EQ(r.err.find("serving MCP"), std::string::npos) << r.err;
}

TEST_F(HttpServe, PortInUseGivesTheBannerThenTheBindError) {
  TakenPort taken;
  const std::string addr = "127.0.0.1:" + std::to_string(taken.port);
  for (const char* mode : {"streamable", "sse"}) {
    // The spaces around the address are deliberate: the banner and the bind error must show it
    // without them.
    auto r = run_serve({"VORN_HTTP_ADDR= " + addr + " ", std::string("VORN_HTTP_MODE=") + mode});
    EXPECT_EQ(r.status, 1) << mode;
    const std::string banner = std::string(mode) == "sse"
                                   ? "vorn: serving MCP over HTTP+SSE on " + addr + "\n"
                                   : "vorn: serving MCP over Streamable HTTP on " + addr + " (/mcp)\n";
    const auto at = r.err.find(banner);
    ASSERT_NE(at, std::string::npos) << r.err;
    const auto bind = r.err.find("Error: Transport(Transport { reason: \"bind " + addr + ": ");
    EXPECT_NE(bind, std::string::npos) << r.err;
    // Both are offsets into the same captured text, so the greater one was printed later.
    EXPECT_GT(bind, at);
    EXPECT_EQ(r.err.find("not a loopback address"), std::string::npos) << r.err;
  }
}

TEST_F(HttpServe, NonLoopbackAddressWarnsOfTheMissingAuthentication) {
  TakenPort taken;  // bound on 127.0.0.1: 0.0.0.0 with the same port cannot bind either
  auto r = run_serve({"VORN_HTTP_ADDR=0.0.0.0:" + std::to_string(taken.port), "VORN_HTTP_MODE=streamable"});
  EXPECT_EQ(r.status, 1);
  EXPECT_NE(r.err.find("vorn: warning: 0.0.0.0 is not a loopback address; HTTP requests are not authenticated"),
            std::string::npos)
      << r.err;
}

}  // namespace
