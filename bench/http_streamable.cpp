// tools/call requests per second over Streamable HTTP for a denied call (no
// tool runs), at 1 and 16 concurrent clients, against vorn's gateway and
// against the official TypeScript SDK's Streamable HTTP server with one
// equivalent tool. Each client keeps one connection and one session and
// posts calls back to back for a fixed time. vorn answers each call only
// after its audit row is committed, with its database on the disk and then
// on /dev/shm; the SDK server writes no audit log. Runs of the two servers
// alternate; the figures are the medians of the rounds.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

#include "gateway/gateway_config.hpp"
#include "mcp/session_table.hpp"
#include "mcp/streamable_http.hpp"
#include "serve/serve.hpp"
#include "machine.hpp"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
namespace fs = std::filesystem;
namespace bench = vorn::bench;

namespace {

constexpr auto kRunFor = std::chrono::seconds(1);
// Odd, so that the median is one round's figure; enough rounds that one
// round disturbed by the rest of the machine does not decide it.
constexpr int kRounds = 7;

const char* kInit =
    R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})";
const char* kInited = R"({"jsonrpc":"2.0","method":"notifications/initialized"})";
const char* kCall =
    R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"write_file","arguments":{"path":"x.txt","content":"no"}}})";

struct Client {
  asio::io_context io;
  beast::tcp_stream stream{io};
  beast::flat_buffer buf;
  std::string session;

  bool connect(unsigned short port) {
    beast::error_code ec;
    stream.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    if (ec) return false;
    stream.socket().set_option(tcp::no_delay(true), ec);
    return true;
  }

  // One POST; returns the status (0 on a failure) and keeps the session id.
  unsigned post(const char* body, std::string* answer = nullptr) {
    http::request<http::string_body> req{http::verb::post, "/mcp", 11};
    req.set(http::field::host, "127.0.0.1");
    req.set(http::field::content_type, "application/json");
    req.set(http::field::accept, "application/json, text/event-stream");
    req.set("mcp-protocol-version", "2025-11-25");
    if (!session.empty()) req.set("mcp-session-id", session);
    req.body() = body;
    req.prepare_payload();
    beast::error_code ec;
    http::write(stream, req, ec);
    if (ec) return 0;
    http::response<http::string_body> res;
    http::read(stream, buf, res, ec);
    if (ec) return 0;
    if (auto it = res.find("mcp-session-id"); it != res.end()) session = std::string(it->value());
    if (answer) *answer = std::move(res.body());
    return res.result_int();
  }
};

// Requests per second of `clients` concurrent clients; -1 when a call fails.
double measure(unsigned short port, int clients) {
  std::atomic<long> total{0};
  std::atomic<bool> failed{false};
  std::atomic<int> ready{0};
  std::atomic<bool> go{false}, stop{false};
  std::vector<std::thread> threads;
  for (int i = 0; i < clients; ++i)
    threads.emplace_back([&] {
      Client c;
      std::string answer;
      if (!c.connect(port) || c.post(kInit) != 200 || c.post(kInited) != 202 || c.post(kCall, &answer) != 200 ||
          answer.find("denied: write_file") == std::string::npos) {
        failed = true;
        ready.fetch_add(1);
        return;
      }
      ready.fetch_add(1);
      while (!go) std::this_thread::yield();
      long n = 0;
      while (!stop) {
        if (c.post(kCall) != 200) {
          failed = true;
          break;
        }
        ++n;
      }
      total.fetch_add(n);
    });
  while (ready < clients) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const auto t0 = std::chrono::steady_clock::now();
  go = true;
  std::this_thread::sleep_for(kRunFor);
  stop = true;
  for (auto& t : threads) t.join();
  const double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  if (failed) return -1;
  return static_cast<double>(total.load()) / secs;
}

// The SDK server as a child process; its port, or 0 when it cannot run.
struct SdkServer {
  pid_t pid = -1;
  unsigned short port = 0;

  explicit SdkServer(const std::string& source_dir) {
    FILE* p = ::popen(("\"" + source_dir + "/scripts/npm-peer\" @modelcontextprotocol/sdk@1.25.2 2>/dev/null").c_str(), "r");
    if (!p) return;
    char line[4096] = {0};
    const bool got = std::fgets(line, sizeof line, p) != nullptr;
    if (::pclose(p) != 0 || !got) return;
    std::string sdk_dir(line);
    while (!sdk_dir.empty() && (sdk_dir.back() == '\n' || sdk_dir.back() == '\r')) sdk_dir.pop_back();
    int out[2];
    if (::pipe(out) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(out[1], 1);
      ::close(out[0]);
      ::close(out[1]);
      ::setenv("SDK_DIR", sdk_dir.c_str(), 1);
      const std::string script = source_dir + "/bench/http_sdk_server.cjs";
      ::execlp("node", "node", script.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(out[1]);
    FILE* f = ::fdopen(out[0], "r");
    if (f && std::fgets(line, sizeof line, f)) port = static_cast<unsigned short>(std::atoi(line));
    if (f) std::fclose(f);
  }
  ~SdkServer() {
    if (pid > 0) {
      ::kill(pid, SIGTERM);
      ::waitpid(pid, nullptr, 0);
    }
  }
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// vorn's gateway over Streamable HTTP with its audit database in `dir`.
struct VornServer {
  std::unique_ptr<mcp::HttpServer> server;
  std::thread runner;
  unsigned short port = 0;

  explicit VornServer(const fs::path& dir) {
    fs::create_directory(dir / "ws");
    ::setenv("VORN_WORKSPACE", (dir / "ws").c_str(), 1);
    ::setenv("VORN_AUDIT_DB", (dir / "audit.db").c_str(), 1);
    auto table = mcp::new_session_table();
    auto gateway = vorn::gateway::build_gateway_from_env();
    if (!gateway) {
      fmt::print(stderr, "gateway: {}\n", gateway.error().display());
      return;
    }
    (*gateway)->with_notifier(table);
    std::shared_ptr<mcp::McpHandler> handler(std::move(*gateway));
    auto bound = mcp::bind_streamable_http(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0), handler,
                                           vorn::serve::server_info(), table,
                                           std::make_shared<mcp::PassThroughAuthenticator>());
    if (!bound) return;
    server = std::move(*bound);
    port = server->local_endpoint().port();
    runner = std::thread([this] { server->run(); });
  }
  ~VornServer() {
    if (server) server->stop();
    if (runner.joinable()) runner.join();
  }
};

}  // namespace

int main() {
  const std::string source_dir = std::getenv("VORN_SOURCE_DIR") ? std::getenv("VORN_SOURCE_DIR") : VORN_SOURCE_DIR;
  for (const char* v : {"VORN_PROFILE", "VORN_POLICY_FILE", "VORN_MAX_CALLS", "VORN_MAX_CALLS_PER_TOOL",
                        "VORN_RATE_PER_MIN", "VORN_HTTP_ADDR", "VORN_AUDIT_KEY", "VORN_AUDIT_KEY_FILE"})
    ::unsetenv(v);
  ::signal(SIGPIPE, SIG_IGN);

  const std::vector<bench::Place> places = bench::disk_and_memory_places();

  SdkServer sdk(source_dir);
  fmt::print("Streamable HTTP tools/call (denied, no tool runs), requests per second, median of {} alternating\n"
             "runs of {} s each. vorn answers a call only after its audit row is committed (concurrent calls\n"
             "share commits); the TS SDK server writes no audit log. Load average at the start: {}.\n",
             kRounds, kRunFor.count(), bench::load_average());
  for (const bench::Place& place : places) {
    const fs::path dir = bench::scratch_under(place.base, "vorn-bench-http");
    if (dir.empty()) continue;
    {
      VornServer vorn(dir);
      if (!vorn.port) return 1;
      fmt::print("vorn's audit database on {} ({}{}):\n", place.label, dir.parent_path().string(),
                 bench::on_tmpfs(dir) ? ", tmpfs" : "");
      fmt::print("{:>8}  {:>12}  {:>12}  {:>7}\n", "clients", "vorn", "TS SDK", "ratio");
      for (int clients : {1, 16}) {
        std::vector<double> v, s;
        for (int round = 0; round < kRounds; ++round) {
          v.push_back(measure(vorn.port, clients));
          if (sdk.port) s.push_back(measure(sdk.port, clients));
        }
        const double vm = median(v), sm = sdk.port ? median(s) : -1;
        if (sm > 0 && vm > 0)
          fmt::print("{:>8}  {:>12.0f}  {:>12.0f}  {:>6.2f}x\n", clients, vm, sm, vm / sm);
        else
          fmt::print("{:>8}  {:>12.0f}  {:>12}  {:>7}\n", clients, vm, "n/a", "-");
      }
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fmt::print("Load average at the end: {}.\n", bench::load_average());
  fmt::print("(goal: 16 clients with the database on disk at least 2x the SDK server)\n");
  return 0;
}
