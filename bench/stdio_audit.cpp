// The audit path as an agent meets it: sequential denied tools/call
// requests to `vorn serve` over stdio (each answered only after its audit
// row is committed), beside the plain SQLite insert of one row per
// transaction with the same pragmas on the same disk. Both first make
// enough untimed commits to fold their -wal files in once, so the rounds
// time a log that overwrites its -wal file, as a long session's does,
// rather than one that lengthens it. Rounds alternate between the two; the
// figures are the medians of the rounds' rates, and the ratio is vorn /
// plain (goal: at least 0.8).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "plain_insert.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kRounds = 21;
constexpr int kPerRound = 100;
// Two frames a commit: past SQLite's 1000-page fold-in.
constexpr int kWarmUp = 600;

fs::path vorn_exe() {
  if (const char* e = std::getenv("VORN_EXE"); e && *e) return e;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "src" / "vorn";
}

// `vorn serve` on two pipes, one line out, one line back.
class StdioServer {
 public:
  StdioServer(const fs::path& ws, const fs::path& db) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) std::abort();
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
      if (std::strncmp(*e, "VORN_", 5) != 0) env.emplace_back(*e);
    env.push_back("VORN_WORKSPACE=" + ws.string());
    env.push_back("VORN_AUDIT_DB=" + db.string());
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string exe = vorn_exe().string(), word = "serve";
    char* argv[] = {exe.data(), word.data(), nullptr};
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_adddup2(&fa, in[0], 0);
    posix_spawn_file_actions_adddup2(&fa, out[1], 1);
    posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
    if (posix_spawn(&pid_, exe.c_str(), &fa, nullptr, argv, envp.data()) != 0) std::abort();
    posix_spawn_file_actions_destroy(&fa);
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~StdioServer() {
    ::close(to_);
    ::close(from_);
    int st;
    ::waitpid(pid_, &st, 0);
  }

  void send(const std::string& line) {
    std::string l = line + "\n";
    if (::write(to_, l.data(), l.size()) != static_cast<ssize_t>(l.size())) std::abort();
  }
  std::string receive() {
    for (;;) {
      if (auto nl = buf_.find('\n'); nl != std::string::npos) {
        std::string line = buf_.substr(0, nl);
        buf_.erase(0, nl + 1);
        return line;
      }
      char chunk[4096];
      const ssize_t n = ::read(from_, chunk, sizeof chunk);
      if (n <= 0) {
        std::fprintf(stderr, "vorn serve closed its output\n");
        std::exit(1);
      }
      buf_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int to_ = -1, from_ = -1;
  std::string buf_;
};

}  // namespace

int main() {
  if (!fs::exists(vorn_exe())) {
    std::fprintf(stderr, "vorn binary not found at %s (set VORN_EXE)\n", vorn_exe().c_str());
    return 1;
  }
  const fs::path dir = vorn::bench::scratch_dir("stdio");
  fs::create_directory(dir / "ws");
  vorn::bench::PlainInsert plain((dir / "plain.db").string());
  std::vector<double> vorn_rates, plain_rates;
  {
    StdioServer server(dir / "ws", dir / "audit.db");
    server.send(
        R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-11-25","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})");
    (void)server.receive();
    server.send(R"({"jsonrpc":"2.0","method":"notifications/initialized"})");
    const std::string call =
        R"({"jsonrpc":"2.0","id":7,"method":"tools/call","params":{"name":"write_file","arguments":{"path":"x.txt","content":"no"}}})";
    server.send(call);
    if (server.receive().find("denied: write_file") == std::string::npos) {
      std::fprintf(stderr, "the call was not denied\n");
      return 1;
    }
    long long at = 1700000000000;
    for (int i = 0; i < kWarmUp; ++i) {
      server.send(call);
      (void)server.receive();
      plain.insert("write_file", "deny", "denied", "missing_capability:fs.write", "", ++at);
    }
    for (int round = 0; round < kRounds; ++round) {
      const auto t0 = Clock::now();
      for (int i = 0; i < kPerRound; ++i) {
        server.send(call);
        (void)server.receive();
      }
      const auto t1 = Clock::now();
      for (int i = 0; i < kPerRound; ++i)
        plain.insert("write_file", "deny", "denied", "missing_capability:fs.write", "", ++at);
      const auto t2 = Clock::now();
      vorn_rates.push_back(kPerRound / std::chrono::duration<double>(t1 - t0).count());
      plain_rates.push_back(kPerRound / std::chrono::duration<double>(t2 - t1).count());
    }
  }
  const double v = vorn::bench::median(vorn_rates), p = vorn::bench::median(plain_rates);
  fmt::print("sequential denied calls over stdio, database on {} ({} rounds of {} after {} untimed, medians):\n",
             dir.parent_path().string(), kRounds, kPerRound, kWarmUp);
  fmt::print("  vorn serve (stdio)   {:8.0f} calls/s (each answered after its audit row is committed)\n", v);
  fmt::print("  plain SQLite insert  {:8.0f} rows/s  (same pragmas, one transaction per row)\n", p);
  fmt::print("  ratio vorn/plain: {:.2f} (goal >= 0.80)\n", v / p);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
