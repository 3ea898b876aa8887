// Latency of one `vorn hook` call as a harness sees it (spawn, event on
// standard input, verdict, exit), on the allow path with its audit row
// written, beside the latency of starting /bin/true in the same run; with
// no daemon (the hook decides and records itself) and with a live
// `vorn hookd` (the daemon decides and records). Every row is durable when
// the call returns, so each call waits for one flush of the database's file
// system: the run is made with the database on the disk and on /dev/shm,
// and beside the calls it times that flush alone (a 4 KiB write and
// fdatasync in the database's directory), and the CPU time of each
// process (steadier than the latency on a busy machine). It prints what it
// measured under: the build, the file system, the machine and its load, and
// how much of the program the daemon has mapped in 2 MiB pages.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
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

#include "machine.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr int kCalls = 200;
// Calls made before the timed ones, so that the program's pages, the
// database's first open and the file system's first metadata are not
// timed (a cold page cache is the first harness call's cost, not a call's).
constexpr int kWarmup = 10;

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

struct Call {
  double wall;  // spawn to exit, seconds
  double cpu;   // the child's user and system time, seconds
};

// One spawn-to-exit, feeding `input` on standard input.
Call one_call(std::vector<std::string> argv, std::vector<std::string> env, const std::string& input) {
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
  rusage ru{};
  ::wait4(pid, &st, 0, &ru);
  const auto t1 = Clock::now();
  posix_spawn_file_actions_destroy(&fa);
  if (!WIFEXITED(st) || WEXITSTATUS(st) != 0) {
    std::fprintf(stderr, "call failed: %s (status %d)\n", argv[0].c_str(), st);
    std::exit(1);
  }
  const auto seconds = [](const timeval& tv) { return static_cast<double>(tv.tv_sec) + tv.tv_usec * 1e-6; };
  return {std::chrono::duration<double>(t1 - t0).count(), seconds(ru.ru_utime) + seconds(ru.ru_stime)};
}

// One 4 KiB write at the start of `path` and its fdatasync, as an append's
// commit makes; seconds.
double one_flush(const fs::path& path) {
  static const std::string page(4096, 'x');
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) std::abort();
  const auto t0 = Clock::now();
  if (::pwrite(fd, page.data(), page.size(), 0) != static_cast<ssize_t>(page.size()) || ::fdatasync(fd) != 0)
    std::abort();
  const auto t1 = Clock::now();
  ::close(fd);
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

struct Gap {
  double median_ms, p99_ms;
};

// The hook's median and p99 less /bin/true's, in ms.
Gap report(const char* label, const std::vector<Call>& hook, const std::vector<Call>& truth,
           const std::vector<double>& flush) {
  const auto part = [](const std::vector<Call>& calls, double Call::*field) {
    std::vector<double> v;
    for (const Call& c : calls) v.push_back(c.*field);
    return stats(std::move(v));
  };
  const Stats h = part(hook, &Call::wall), t = part(truth, &Call::wall), f = stats(flush);
  const Stats hc = part(hook, &Call::cpu), tc = part(truth, &Call::cpu);
  fmt::print("  {:<27} hook median {:6.2f} ms  p99 {:6.2f} ms  | /bin/true median {:5.2f} ms  p99 {:5.2f} ms\n",
             label, h.median_ms, h.p99_ms, t.median_ms, t.p99_ms);
  fmt::print("  {:<27} hook - /bin/true: median {:+.2f} ms, p99 {:+.2f} ms; one flush alone: median {:.2f} ms, "
             "p99 {:.2f} ms\n",
             "", h.median_ms - t.median_ms, h.p99_ms - t.p99_ms, f.median_ms, f.p99_ms);
  // Time on a CPU does not wait for the disk or for other processes: the
  // steadier figure on a busy machine.
  fmt::print("  {:<27} CPU time (user + system): hook median {:.2f} ms, /bin/true median {:.2f} ms\n", "",
             hc.median_ms, tc.median_ms);
  return {h.median_ms - t.median_ms, h.p99_ms - t.p99_ms};
}

// Alternates hook calls, /bin/true and a flush so that all three see the
// same machine load.
Gap measure(const char* label, const std::vector<std::string>& env, const fs::path& dir) {
  const std::string event =
      R"({"hook_event_name":"PreToolUse","tool_name":"Read","tool_input":{"file_path":"src/main.rs"}})";
  const std::vector<std::string> argv = {vorn_exe().string(), "hook", "--harness", "claude-code"};
  const fs::path probe = dir / "flush-probe";
  std::vector<Call> hook, truth;
  std::vector<double> flush;
  for (int i = 0; i < kWarmup + kCalls; ++i) {
    const Call h = one_call(argv, env, event);
    const Call t = one_call({"/bin/true"}, env, "");
    const double f = one_flush(probe);
    if (i < kWarmup) continue;
    hook.push_back(h);
    truth.push_back(t);
    flush.push_back(f);
  }
  return report(label, hook, truth, flush);
}

void goal_line(const Gap& g) {
  const bool met = g.median_ms <= 2.0 && g.p99_ms <= 5.0;
  fmt::print("  {:<27} (goal: median within 2 ms of /bin/true's and p99 within 5 ms of its p99: {})\n", "",
             met ? "met" : "not met");
}

// Both paths with the database, the workspace and the daemon's socket in `dir`.
void run_in(const fs::path& dir) {
  const fs::path ws = dir / "ws";
  fs::create_directories(ws / "src");
  std::ofstream(ws / "src" / "main.rs") << "fn main() {}\n";
  const std::string sock = (dir / "hookd.sock").string();
  const std::vector<std::string> base = {"VORN_WORKSPACE=" + ws.string(), "VORN_AUDIT_DB=" + (dir / "a.db").string(),
                                         "VORN_HOOKD_SOCK=" + sock, "VORN_HOOK_MODE=guardrails"};
  goal_line(measure("no daemon (local decision)", env_with(base), dir));

  std::vector<std::string> denv = env_with(base);
  auto a = std::vector<std::string>{vorn_exe().string(), "hookd"};
  auto ap = ptrs(a);
  auto ep = ptrs(denv);
  posix_spawn_file_actions_t fa;
  posix_spawn_file_actions_init(&fa);
  posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);
  pid_t daemon;
  if (posix_spawn(&daemon, ap[0], &fa, nullptr, ap.data(), ep.data()) != 0) std::abort();
  posix_spawn_file_actions_destroy(&fa);
  for (int i = 0; i < 300 && !fs::exists(sock); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  goal_line(measure("live daemon (vorn hookd)", env_with(base), dir));
  // Whether the program's code came in 2 MiB pages: a start then maps it
  // with a fault per 2 MiB block instead of one per 16 pages.
  if (auto large = vorn::bench::program_large_pages(daemon, vorn_exe()))
    fmt::print("  {:<27} program mapped by the daemon: {} KiB resident, {} KiB of it in 2 MiB pages\n", "",
               large->resident_kib, large->pmd_kib);
  ::kill(daemon, SIGTERM);
  int st;
  ::waitpid(daemon, &st, 0);
}

}  // namespace

int main() {
  if (!fs::exists(vorn_exe())) {
    std::fprintf(stderr, "vorn binary not found at %s (set VORN_EXE)\n", vorn_exe().c_str());
    return 1;
  }
  fmt::print("vorn hook latency, {} calls each after {} untimed (allow path, audit row written)\n", kCalls, kWarmup);
  fmt::print("build: {}; program: {} ({})\n", VORN_BENCH_BUILD_TYPE, vorn_exe().string(),
             vorn::bench::program_linkage(vorn_exe()));
  fmt::print("machine: {}\n", vorn::bench::machine_line());
  fmt::print("load average at the start: {}\n", vorn::bench::load_average());
  for (const vorn::bench::Place& place : vorn::bench::disk_and_memory_places()) {
    const fs::path dir = vorn::bench::scratch_under(place.base, "vorn-bench-hook");
    if (dir.empty()) continue;
    fmt::print("database on {}: {} ({})\n", place.label, dir.string(), vorn::bench::file_system_of(dir));
    run_in(dir);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fmt::print("load average at the end: {}\n", vorn::bench::load_average());
  return 0;
}
