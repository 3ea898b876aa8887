// Latency of one `vorn hook` call as a harness sees it (spawn, event on
// standard input, verdict, exit), on the allow path with its audit row
// written, beside the latency of starting /bin/true in the same run; with
// no daemon (the hook decides and records itself) and with a live
// `vorn hookd` (the daemon decides and records).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kCalls = 200;

fs::path vorn_exe() {
  if (const char* e = std::getenv("VORN_EXE"); e && *e) return e;
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  return self.parent_path().parent_path() / "src" / "vorn";
}

std::vector<std::string> env_with(const std::vector<std::string>& extra) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e)
    if (std::string(*e).rfind("VORN_", 0) != 0) env.emplace_back(*e);
  env.insert(env.end(), extra.begin(), extra.end());
  return env;
}

std::vector<char*> ptrs(std::vector<std::string>& v) {
  std::vector<char*> p;
  for (auto& s : v) p.push_back(s.data());
  p.push_back(nullptr);
  return p;
}

// One spawn-to-exit, feeding `input` on standard input; seconds.
double one_call(std::vector<std::string> argv, std::vector<std::string> env, const std::string& input) {
  int in[2];
  if (::pipe2(in, O_CLOEXEC) != 0) std::abort();
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_adddup2(&fa, in[0], 0);
  posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  auto a = ptrs(argv);
  auto e = ptrs(env);
  const auto t0 = Clock::now();
  pid_t pid;
  if (posix_spawn(&pid, a[0], &fa, nullptr, a.data(), e.data()) != 0) std::abort();
  ::close(in[0]);
  if (!input.empty()) (void)!::write(in[1], input.data(), input.size());
  ::close(in[1]);
  int st;
  ::waitpid(pid, &st, 0);
  const auto t1 = Clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::fprintf(stderr, "call failed: %s (status %d)\n", argv[0].c_str(), st);
    std::exit(1);
  }
  return std::chrono::duration<double>(t1 - t0).count();
}

struct Stats {
  double median_ms, p99_ms;
};

Stats stats(std::vector<double> s) {
  std::sort(s.begin(), s.end());
  const auto at = [&](double q) { return s[std::min(s.size() - 1, static_cast<size_t>(q * (s.size() - 1) + 0.5))]; };
  return {at(0.5) * 1e3, at(0.99) * 1e3};
}

// The hook's median less /bin/true's, in ms.
double report(const char* label, const std::vector<double>& hook, const std::vector<double>& truth) {
  const Stats h = stats(hook), t = stats(truth);
  fmt::print("{:<28} hook median {:7.2f} ms  p99 {:7.2f} ms   | /bin/true median {:6.2f} ms  p99 {:6.2f} ms\n",
             label, h.median_ms, h.p99_ms, t.median_ms, t.p99_ms);
  fmt::print("{:<28} hook - /bin/true: {:+.2f} ms, ratio to /bin/true {:.2f}\n", "", h.median_ms - t.median_ms,
             h.median_ms / t.median_ms);
  return h.median_ms - t.median_ms;
}

// Alternates hook calls and /bin/true so both see the same machine load.
double measure(const char* label, const std::vector<std::string>& env, const fs::path& ws) {
  const std::string event =
      R"({"hook_event_name":"PreToolUse","tool_name":"Read","tool_input":{"file_path":"src/main.rs"}})";
  std::vector<double> hook, truth;
  for (int i = 0; i < kCalls; ++i) {
    hook.push_back(one_call({vorn_exe().string(), "hook", "--harness", "claude-code"}, env, event));
    truth.push_back(one_call({"/bin/true"}, env, ""));
  }
  (void)ws;
  return report(label, hook, truth);
}

}  // namespace

int main() {
  if (!fs::exists(vorn_exe())) {
    std::fprintf(stderr, "vorn binary not found at %s (set VORN_EXE)\n", vorn_exe().c_str());
    return 1;
  }
  std::string tmpl = "/tmp/vorn-bench-hook-XXXXXX";
  if (::mkdtemp(tmpl.data()) == nullptr) return 1;
  const fs::path dir = tmpl;
  const fs::path ws = dir / "ws";
  fs::create_directories(ws / "src");
  std::ofstream(ws / "src" / "main.rs") << "fn main() {}\n";
  const std::string sock = (dir / "hookd.sock").string();
  const std::vector<std::string> base = {"VORN_WORKSPACE=" + ws.string(), "VORN_AUDIT_DB=" + (dir / "a.db").string(),
                                         "VORN_HOOKD_SOCK=" + sock, "VORN_HOOK_MODE=guardrails"};
  fmt::print("vorn hook latency, {} calls each (allow path, audit row written)\n", kCalls);
  const double gap = measure("no daemon (local decision)", env_with(base), ws);
  fmt::print("(goal: without the daemon, the hook's median within 2 ms of /bin/true's: {}, {:+.2f} ms)\n",
             gap <= 2.0 ? "met" : "not met", gap);

  std::vector<std::string> denv = env_with(base);
  auto a = std::vector<std::string>{vorn_exe().string(), "hookd"};
  auto ap = ptrs(a);
  auto ep = ptrs(denv);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t daemon;
  if (posix_spawn(&daemon, ap[0], &fa, nullptr, ap.data(), ep.data()) != 0) return 1;
  posix_spawn_file_actions_destroy(&fa);
  for (int i = 0; i < 300 && !fs::exists(sock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  (void)measure("live daemon (vorn hookd)", env_with(base), ws);
  ::kill(daemon, SIGTERM);
  int st;
  ::waitpid(daemon, &st, 0);
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
