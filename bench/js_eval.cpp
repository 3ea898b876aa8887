// Evaluator speed: small scripts (loops, arithmetic, property access,
// string building) timed under this engine beside `node --jitless` and
// Debian's `duk` in the same run, as ratios; then the cost of a fresh
// interpreter with its realm. Peers run as processes, so each peer's time
// is its best wall time for the script less its best time for an empty one.
// A peer that is not installed, or cannot run a script (duktape has no
// `let`), shows "n/a".
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "js/engine.hpp"
#include "js/parser.hpp"

namespace {

using Clock = std::chrono::steady_clock;

struct Script {
  const char* name;
  const char* source;
};

const Script kScripts[] = {
    {"empty_loop", "var s = 0; for (var i = 0; i < 1000000; i++) { s = s + i; }"},
    {"let_loop", "let t = 0; for (let i = 0; i < 300000; i++) { let j = i * 2; t += j; }"},
    {"arithmetic",
     "var y = 0, z = 0; for (var i = 1; i < 300000; i++) {"
     " y = (y * 31 + (i ^ (i >>> 3))) % 1000003; z += i * 0.5 / (i + 1) - (i & 15); }"},
    {"property_access",
     "var o = {a: 1, b: 2, c: 3}; var s = 0; for (var i = 0; i < 300000; i++) {"
     " o.a = o.b + o.c; o.b = o.a - i; s += o.a; }"},
    {"array_elements",
     "var a = []; for (var i = 0; i < 100000; i++) a[i] = i; var s = 0;"
     " for (var k = 0; k < 3; k++) for (var i = 0; i < 100000; i++) s += a[i];"},
    {"string_building", "var s = ''; for (var i = 0; i < 20000; i++) { s += 'x' + i; } s.length;"},
};

constexpr int kRepeats = 5;

// Best of kRepeats wall times, in milliseconds, of the engine parsing and
// running the script on an already created interpreter.
std::optional<double> engine_ms(const char* source) {
  double best = 1e300;
  for (int r = 0; r < kRepeats; ++r) {
    js::Interp interp = js::new_interpreter();
    auto start = Clock::now();
    auto program = js::parse_program(source);
    if (!program) return std::nullopt;
    js::Completion done = js::run_program(interp, *program);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!done) {
      std::fprintf(stderr, "engine: %s\n", js::display_outcome(done.error()).c_str());
      return std::nullopt;
    }
    best = std::min(best, ms);
  }
  return best;
}

bool on_path(const std::string& exe) {
  return std::system(("command -v " + exe + " >/dev/null 2>&1").c_str()) == 0;
}

// Best wall time of `argv... file`, or nothing when it fails.
std::optional<double> process_ms(const std::vector<std::string>& argv, const std::string& file) {
  double best = 1e300;
  for (int r = 0; r < kRepeats; ++r) {
    std::fflush(stdout);
    auto start = Clock::now();
    pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
      std::vector<char*> args;
      for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
      args.push_back(const_cast<char*>(file.c_str()));
      args.push_back(nullptr);
      int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd < 0 || dup2(null_fd, STDOUT_FILENO) < 0 || dup2(null_fd, STDERR_FILENO) < 0) _exit(127);
      execvp(args[0], args.data());
      _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

struct Peer {
  const char* name;
  std::vector<std::string> argv;
  bool present = false;
  double baseline_ms = 0;
};

std::string cell(std::optional<double> v, const char* fmt) {
  if (!v) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, *v);
  return buf;
}

void compare_with_peers() {
  char dir_template[] = "/tmp/vorn-js-eval-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return;
  }
  auto write_file = [&](const std::string& name, const char* text) {
    std::string path = std::string(dir) + "/" + name + ".js";
    std::ofstream(path) << text << "\n";
    return path;
  };
  std::vector<Peer> peers = {{"node --jitless", {"node", "--jitless"}}, {"duktape", {"duk"}}};
  std::string empty = write_file("empty", "");
  for (Peer& p : peers) {
    p.present = on_path(p.argv[0]);
    if (!p.present) continue;
    auto base = process_ms(p.argv, empty);
    p.present = base.has_value();
    p.baseline_ms = base.value_or(0);
  }
  std::printf("%-18s %10s %16s %16s %12s %12s\n", "script", "vorn ms", "node-jitless ms", "duktape ms",
              "vorn/node", "vorn/duk");
  for (const Script& s : kScripts) {
    std::string file = write_file(s.name, s.source);
    std::optional<double> mine = engine_ms(s.source);
    std::optional<double> theirs[2];
    for (size_t i = 0; i < peers.size(); ++i) {
      if (!peers[i].present) continue;
      if (auto t = process_ms(peers[i].argv, file)) theirs[i] = std::max(*t - peers[i].baseline_ms, 0.001);
    }
    auto ratio = [&](size_t i) -> std::optional<double> {
      if (!mine || !theirs[i]) return std::nullopt;
      return *mine / *theirs[i];
    };
    std::printf("%-18s %10s %16s %16s %12s %12s\n", s.name, cell(mine, "%.2f").c_str(),
                cell(theirs[0], "%.2f").c_str(), cell(theirs[1], "%.2f").c_str(), cell(ratio(0), "%.2fx").c_str(),
                cell(ratio(1), "%.2fx").c_str());
    std::remove(file.c_str());
  }
  for (const Peer& p : peers)
    std::printf("%s process start (empty script): %s ms\n", p.name,
                p.present ? cell(p.baseline_ms, "%.2f").c_str() : "n/a");
  std::remove(empty.c_str());
  rmdir(dir);
  std::fflush(stdout);
}

void BM_NewInterpreter(benchmark::State& state) {
  for (auto _ : state) {
    js::Interp interp = js::new_interpreter();
    benchmark::DoNotOptimize(interp.heap.size());
  }
}
BENCHMARK(BM_NewInterpreter)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  compare_with_peers();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
