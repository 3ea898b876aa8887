// Array built-in speed: map and filter over a million elements, a queue
// drained with shift, and sorting ten thousand and a million numbers with
// and without a comparator, each beside `node --jitless` in the same run as
// a ratio. node runs as a process, so its time is its best wall time for
// the script less its best time for an empty one. The scripts build their
// input first; the "build" rows time that part alone. Callbacks are arrow
// functions, which make no arguments object per call.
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

// Pseudo-random numbers from a linear congruential generator, the same in
// every engine (plain double arithmetic).
#define RANDOM_NUMBERS(N)                                                              \
  "var a = new Array(" #N "); var x = 12345;"                                           \
  " for (var i = 0; i < " #N "; i++) { x = (x * 1103515245 + 12345) % 2147483648; a[i] = x; }"

struct Script {
  const char* name;
  const char* source;
  int repeats;
};

const Script kScripts[] = {
    {"build_1m", "var a = Array.from({length: 1000000}, (_, i) => i);", 3},
    {"map_filter_1m",
     "var a = Array.from({length: 1000000}, (_, i) => i);"
     " var b = a.map((v) => v * 2).filter((v) => v % 3 === 0);"
     " if (b.length !== 333334) throw new Error('wrong length ' + b.length);",
     3},
    {"shift_queue_5k",
     "var q = []; for (var i = 0; i < 5000; i++) q.push(i); var s = 0;"
     " while (q.length > 0) s += q.shift(); if (s !== 12497500) throw new Error('wrong sum');",
     3},
    {"build_10k", RANDOM_NUMBERS(10000), 3},
    {"sort_10k_default", RANDOM_NUMBERS(10000) " a.sort();", 3},
    {"sort_10k_cmp", RANDOM_NUMBERS(10000) " a.sort((p, q) => p - q);", 3},
    {"build_1m_random", RANDOM_NUMBERS(1000000), 1},
    {"sort_1m_default", RANDOM_NUMBERS(1000000) " a.sort();", 1},
    {"sort_1m_cmp", RANDOM_NUMBERS(1000000) " a.sort((p, q) => p - q);", 1},
};

// Best wall time, in milliseconds, of the engine parsing and running the
// script on a fresh interpreter whose step ceiling is out of the way.
std::optional<double> engine_ms(const Script& s) {
  double best = 1e300;
  for (int r = 0; r < s.repeats; ++r) {
    js::Interp interp = js::new_interpreter();
    interp.max_steps = 100'000'000'000ull;
    auto start = Clock::now();
    auto program = js::parse_program(s.source);
    if (!program) return std::nullopt;
    js::Completion done = js::run_program(interp, *program);
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!done) {
      std::fprintf(stderr, "engine (%s): %s\n", s.name, js::display_outcome(done.error()).c_str());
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
std::optional<double> process_ms(const std::vector<std::string>& argv, const std::string& file, int repeats) {
  double best = 1e300;
  for (int r = 0; r < repeats; ++r) {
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

std::string cell(std::optional<double> v, const char* fmt) {
  if (!v) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, *v);
  return buf;
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/vorn-js-array-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  auto write_file = [&](const std::string& name, const char* text) {
    std::string path = std::string(dir) + "/" + name + ".js";
    std::ofstream(path) << text << "\n";
    return path;
  };
  const std::vector<std::string> node = {"node", "--jitless"};
  std::string empty = write_file("empty", "");
  bool node_present = on_path(node[0]);
  double node_base = 0;
  if (node_present) {
    auto base = process_ms(node, empty, 5);
    node_present = base.has_value();
    node_base = base.value_or(0);
  }
  std::printf("%-18s %12s %16s %12s\n", "script", "vorn ms", "node-jitless ms", "vorn/node");
  for (const Script& s : kScripts) {
    std::string file = write_file(s.name, s.source);
    std::optional<double> mine = engine_ms(s);
    std::optional<double> theirs;
    if (node_present) {
      if (auto t = process_ms(node, file, s.repeats)) theirs = std::max(*t - node_base, 0.001);
    }
    std::optional<double> ratio;
    if (mine && theirs) ratio = *mine / *theirs;
    std::printf("%-18s %12s %16s %12s\n", s.name, cell(mine, "%.1f").c_str(), cell(theirs, "%.1f").c_str(),
                cell(ratio, "%.2fx").c_str());
    std::fflush(stdout);
    std::remove(file.c_str());
  }
  std::printf("node --jitless process start (empty script): %s ms\n",
              node_present ? cell(node_base, "%.1f").c_str() : "n/a");
  std::remove(empty.c_str());
  rmdir(dir);
  return 0;
}
