// Running a benchmark script in this engine and under `node --jitless` in
// the same run, for the benchmarks that report the two side by side as a
// ratio. node runs as a process and times the script itself, so its
// start-up is left out; this engine's time includes parsing.
#pragma once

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

namespace vorn::bench {

struct Script {
  const char* name;
  const char* source;
  int repeats;
};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Median wall time, in milliseconds, of the engine parsing and running the
// script on a fresh interpreter whose step ceiling is out of the way.
inline std::optional<double> engine_ms(const Script& s) {
  std::vector<double> times;
  for (int r = 0; r < s.repeats; ++r) {
    js::Interp interp = js::new_interpreter();
    interp.max_steps = 100'000'000'000ull;
    auto start = std::chrono::steady_clock::now();
    auto program = js::parse_program(s.source);
    if (!program) return std::nullopt;
    js::Completion done = js::run_program(interp, *program);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!done) {
      std::fprintf(stderr, "engine (%s): %s\n", s.name, js::display_outcome(done.error()).c_str());
      return std::nullopt;
    }
    times.push_back(ms);
  }
  return median(times);
}

inline bool on_path(const std::string& exe) {
  return std::system(("command -v " + exe + " >/dev/null 2>&1").c_str()) == 0;
}

// node times the script itself (process start and parsing left out): the
// script is wrapped in two clock reads and the difference printed. Gives
// the median of `repeats` runs, or nothing when node fails.
inline std::optional<double> node_ms(const std::string& file, int repeats) {
  std::vector<double> times;
  for (int r = 0; r < repeats; ++r) {
    int fds[2];
    if (pipe(fds) != 0) return std::nullopt;
    std::fflush(stdout);
    pid_t pid = fork();
    if (pid < 0) return std::nullopt;
    if (pid == 0) {
      close(fds[0]);
      int null_fd = open("/dev/null", O_WRONLY);
      if (null_fd < 0 || dup2(fds[1], STDOUT_FILENO) < 0 || dup2(null_fd, STDERR_FILENO) < 0) _exit(127);
      execlp("node", "node", "--jitless", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    char* end = nullptr;
    double ms = std::strtod(out.c_str(), &end);
    if (end == out.c_str()) return std::nullopt;
    times.push_back(ms);
  }
  return median(times);
}

inline std::string cell(std::optional<double> v, const char* fmt) {
  if (!v) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, *v);
  return buf;
}

// Runs every script in both engines and prints one row each; `tag` names
// the temporary directory.
inline int run_beside_node(const char* tag, const Script* scripts, size_t count) {
  std::string dir_template = std::string("/tmp/vorn-") + tag + "-XXXXXX";
  const char* dir = mkdtemp(dir_template.data());
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  bool node_present = on_path("node");
  std::printf("%-18s %12s %16s %12s\n", "script", "vorn ms", "node-jitless ms", "vorn/node");
  for (size_t i = 0; i < count; ++i) {
    const Script& s = scripts[i];
    std::string file = std::string(dir) + "/" + s.name + ".js";
    std::ofstream(file) << "const vorn_t0 = process.hrtime.bigint();\n"
                        << s.source << "\n"
                        << "console.log(Number(process.hrtime.bigint() - vorn_t0) / 1e6);\n";
    std::optional<double> mine = engine_ms(s);
    std::optional<double> theirs;
    if (node_present) theirs = node_ms(file, s.repeats);
    std::optional<double> ratio;
    if (mine && theirs && *theirs > 0) ratio = *mine / *theirs;
    std::printf("%-18s %12s %16s %12s\n", s.name, cell(mine, "%.1f").c_str(), cell(theirs, "%.1f").c_str(),
                cell(ratio, "%.2fx").c_str());
    std::fflush(stdout);
    std::remove(file.c_str());
  }
  rmdir(dir);
  return 0;
}

}  // namespace vorn::bench
