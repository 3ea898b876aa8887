// Evaluator speed: small scripts (loops, arithmetic, property access,
// string building, a position scan of non-ASCII text) timed under this
// engine beside `node --jitless` and Debian's `duk` in the same run, as
// ratios; then the cost of a fresh interpreter with its realm. The engine
// is timed in process (parse and run on a fresh interpreter) and as the
// `js-run` tool built beside this benchmark; `js-run` and the peers run as
// processes, so each one's time is its best wall time for the script less
// its best time for an empty one.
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

#include <cerrno>
#include <climits>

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
    // About 1 MB of text with some non-ASCII characters: a charCodeAt scan of
    // every position, then an indexOf loop over it.
    {"string_scan_1mb",
     "var parts = []; for (var i = 0; i < 100000; i++) parts.push('word' + (i % 97) + (i % 13 === 0 ? ' caf\\u00e9' : ''));"
     " var s = parts.join(' '); var h = 0; for (var i = 0; i < s.length; i++) h = (h * 31 + s.charCodeAt(i)) | 0;"
     " var c = 0, p = 0; while ((p = s.indexOf('word5', p)) >= 0) { c++; p++; }"
     " if (c !== 11341) throw new Error('wrong count ' + c);"},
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

// The js-run tool of the same build: <build>/libs/js-engine/js-run beside
// <build>/bench/vorn_bench_js_eval.
std::string js_run_path() {
  char buf[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return "js-run";
  std::string self(buf, static_cast<size_t>(n));
  std::string dir = self.substr(0, self.rfind('/'));
  return dir.substr(0, dir.rfind('/')) + "/libs/js-engine/js-run";
}

bool runnable(const std::string& exe) {
  if (exe.find('/') != std::string::npos) return access(exe.c_str(), X_OK) == 0;
  return std::system(("command -v " + exe + " >/dev/null 2>&1").c_str()) == 0;
}

// What one peer run gave: its wall time and its last output line.
struct ProcessRun {
  double wall_ms = 0;
  std::string last_line;
};

// Runs `argv... file` once with stdout captured; nothing when it fails.
std::optional<ProcessRun> run_process(const std::vector<std::string>& argv, const std::string& file) {
  std::fflush(stdout);
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  auto start = Clock::now();
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(const_cast<char*>(file.c_str()));
    args.push_back(nullptr);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(out[1], STDOUT_FILENO) < 0 || dup2(null_fd, STDERR_FILENO) < 0) _exit(127);
    close(out[0]);
    execvp(args[0], args.data());
    _exit(127);
  }
  close(out[1]);
  std::string text;
  char buf[4096];
  for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
    if (n < 0) {
      if (errno == EINTR) continue;
      break;
    }
    text.append(buf, static_cast<size_t>(n));
  }
  close(out[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  ProcessRun r;
  r.wall_ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  r.last_line = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  return r;
}

// A peer and how its time for a script is taken: node and duktape time the
// script themselves (a clock read before and after it, printed last), which
// keeps their process start, large and noisy for node, out of the figure;
// js-run has no clock a script can read (the engine's clock is fixed), so
// its figure is its wall time less its wall time for an empty script.
struct Peer {
  const char* name;
  std::vector<std::string> argv;
  const char* clock_start = nullptr;  // script text that starts the timer
  const char* clock_print = nullptr;  // script text that prints the elapsed ms
  bool present = false;
  double baseline_ms = 0;
};

std::string cell(std::optional<double> v, const char* fmt) {
  if (!v) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, *v);
  return buf;
}

// Best of kRepeats times of a peer for one script, in milliseconds.
std::optional<double> peer_ms(const Peer& p, const std::string& dir, const Script& s) {
  std::string path = dir + "/" + s.name + "." + (p.clock_start ? "timed" : "plain") + ".js";
  {
    std::ofstream f(path);
    if (p.clock_start) f << p.clock_start << "\n" << s.source << "\n;" << p.clock_print << "\n";
    else f << s.source << "\n";
  }
  double best = 1e300;
  bool any = false;
  for (int r = 0; r < kRepeats; ++r) {
    auto run = run_process(p.argv, path);
    if (!run) break;
    double ms = run->wall_ms - p.baseline_ms;
    if (p.clock_start) {
      char* end = nullptr;
      ms = std::strtod(run->last_line.c_str(), &end);
      if (end == run->last_line.c_str()) break;
    }
    best = std::min(best, std::max(ms, 0.001));
    any = true;
  }
  std::remove(path.c_str());
  if (!any) return std::nullopt;
  return best;
}

void compare_with_peers() {
  char dir_template[] = "/tmp/vorn-js-eval-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return;
  }
  std::vector<Peer> peers = {
      {"js-run", {js_run_path()}},
      {"node --jitless", {"node", "--jitless"}, "var __vorn_t0 = performance.now();",
       "console.log(performance.now() - __vorn_t0);"},
      {"duktape", {"duk"}, "var __vorn_t0 = Date.now();", "print(Date.now() - __vorn_t0);"},
  };
  std::string empty = std::string(dir) + "/empty.js";
  std::ofstream(empty) << "\n";
  for (Peer& p : peers) {
    p.present = runnable(p.argv[0]);
    if (!p.present) continue;
    double base = 1e300;
    for (int r = 0; r < kRepeats; ++r) {
      auto run = run_process(p.argv, empty);
      if (!run) {
        p.present = false;
        break;
      }
      base = std::min(base, run->wall_ms);
    }
    p.baseline_ms = p.present ? base : 0;
  }
  std::printf("%-18s %10s %10s %16s %12s %14s %14s\n", "script", "vorn ms", "js-run ms", "node-jitless ms",
              "duktape ms", "js-run/node", "js-run/duk");
  for (const Script& s : kScripts) {
    std::optional<double> mine = engine_ms(s.source);
    std::optional<double> theirs[3];
    for (size_t i = 0; i < peers.size(); ++i)
      if (peers[i].present) theirs[i] = peer_ms(peers[i], dir, s);
    // The ratios compare js-run with each peer; without js-run, the in-process time stands in.
    std::optional<double> ours = theirs[0] ? theirs[0] : mine;
    auto ratio = [&](size_t i) -> std::optional<double> {
      if (!ours || !theirs[i]) return std::nullopt;
      return *ours / *theirs[i];
    };
    std::printf("%-18s %10s %10s %16s %12s %14s %14s\n", s.name, cell(mine, "%.2f").c_str(),
                cell(theirs[0], "%.2f").c_str(), cell(theirs[1], "%.2f").c_str(), cell(theirs[2], "%.2f").c_str(),
                cell(ratio(1), "%.2fx").c_str(), cell(ratio(2), "%.2fx").c_str());
  }
  for (const Peer& p : peers)
    std::printf("%s process start (empty script): %s ms\n", p.name,
                p.present ? cell(p.baseline_ms, "%.2f").c_str() : "n/a");
  // The cost every run_code call pays before its script starts.
  constexpr int kFresh = 200;
  auto start = Clock::now();
  for (int i = 0; i < kFresh; ++i) {
    js::Interp interp = js::new_interpreter();
    benchmark::DoNotOptimize(interp.heap.size());
  }
  double us = std::chrono::duration<double, std::micro>(Clock::now() - start).count() / kFresh;
  js::Interp sample = js::new_interpreter();
  std::printf("fresh interpreter with its realm: %.1f us (%zu objects, %zu functions)\n", us, sample.heap.size(),
              sample.functions.size());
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
