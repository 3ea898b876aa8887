// Running a benchmark script in this engine and under `node --jitless` in
// the same run, for the benchmarks that report the two side by side as a
// ratio of medians of alternating runs. node runs as a process and times the
// script itself, so its start-up is left out; this engine's time includes
// parsing the timed part.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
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
  // Run before the timer starts, in the same run (the input the timed part
  // works on); empty when the whole script is timed.
  const char* setup = "";
};

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// One timed run: the milliseconds, or the outcome that ended it early.
struct Timing {
  std::optional<double> ms;
  std::string failure;
};

// Wall time, in milliseconds, of the engine parsing and running the timed
// part of the script on a fresh interpreter, after its setup part ran there
// untimed; the step ceiling is out of the way (and the object ceiling too
// with `unlimited_objects`). An abort or a throw gives its outcome text.
inline Timing engine_once(const Script& s, bool unlimited_objects = false) {
  js::Interp interp = js::new_interpreter();
  interp.max_steps = 100'000'000'000ull;
  if (unlimited_objects) interp.max_objects = UINT64_MAX;
  if (*s.setup) {
    auto setup = js::parse_program(s.setup);
    if (!setup) return {std::nullopt, js::syntax_error_text(setup.error())};
    js::Completion done = js::run_program(interp, *setup);
    if (!done) return {std::nullopt, js::display_outcome(interp, done.error())};
  }
  auto start = std::chrono::steady_clock::now();
  auto program = js::parse_program(s.source);
  if (!program) return {std::nullopt, js::syntax_error_text(program.error())};
  js::Completion done = js::run_program(interp, *program);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  if (!done) return {std::nullopt, js::display_outcome(interp, done.error())};
  return {ms, {}};
}

// Whether `exe` can be run: an executable file for a path, else a command
// found on PATH.
inline bool on_path(const std::string& exe) {
  if (exe.find('/') != std::string::npos) return access(exe.c_str(), X_OK) == 0;
  return std::system(("command -v " + exe + " >/dev/null 2>&1").c_str()) == 0;
}

// What one peer process gave: its wall time, its last output line and
// whether it exited normally.
struct ProcessRun {
  double wall_ms = 0;
  std::string last_line;
  bool ok = false;
  double peak_mib = 0;  // its peak resident memory
};

// Runs `argv... file` once with stdout captured and stderr discarded;
// nothing when it cannot start.
inline std::optional<ProcessRun> run_process(const std::vector<std::string>& argv, const std::string& file) {
  std::fflush(stdout);
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  auto start = std::chrono::steady_clock::now();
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
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) < 0) return std::nullopt;
  ProcessRun r;
  r.peak_mib = static_cast<double>(usage.ru_maxrss) / 1024.0;
  r.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  r.wall_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  while (!text.empty() && text.back() == '\n') text.pop_back();
  size_t nl = text.rfind('\n');
  r.last_line = text.substr(nl == std::string::npos ? 0 : nl + 1);
  return r;
}

// Runs processes on behalf of a benchmark from a small process forked
// before the benchmark grows: a child's peak resident memory starts from
// what the process that forked it held, so peers forked from a benchmark
// that ran the engine in process would report its memory as theirs.
class Launcher {
 public:
  // Forks the launching process; without it (fork failed) runs are made
  // from this process.
  Launcher() {
    int req[2], ans[2];
    if (pipe(req) != 0) return;
    if (pipe(ans) != 0) {
      close(req[0]);
      close(req[1]);
      return;
    }
    pid_t pid = fork();
    if (pid < 0) {
      for (int fd : {req[0], req[1], ans[0], ans[1]}) close(fd);
      return;
    }
    if (pid == 0) {
      close(req[1]);
      close(ans[0]);
      serve(req[0], ans[1]);
      _exit(0);
    }
    close(req[0]);
    close(ans[1]);
    to_ = req[1];
    from_ = ans[0];
    pid_ = pid;
  }
  Launcher(const Launcher&) = delete;
  Launcher& operator=(const Launcher&) = delete;
  ~Launcher() {
    if (pid_ <= 0) return;
    close(to_);
    close(from_);
    waitpid(pid_, nullptr, 0);
  }

  std::optional<ProcessRun> run(const std::vector<std::string>& argv, const std::string& file) {
    if (pid_ <= 0) return run_process(argv, file);
    std::vector<std::string> words = argv;
    words.push_back(file);
    if (!send(to_, words)) return std::nullopt;
    std::vector<std::string> reply;
    if (!receive(from_, reply) || reply.size() != 4 || reply[0] != "1") return std::nullopt;
    ProcessRun r;
    r.ok = reply[1] == "1";
    r.wall_ms = std::strtod(reply[2].c_str(), nullptr);
    char* end = nullptr;
    r.peak_mib = std::strtod(reply[3].c_str(), &end);
    r.last_line = end && *end == ' ' ? std::string(end + 1) : std::string();
    return r;
  }

 private:
  static bool write_all(int fd, const void* data, size_t n) {
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
      ssize_t w = write(fd, p, n);
      if (w < 0 && errno == EINTR) continue;
      if (w <= 0) return false;
      p += w;
      n -= static_cast<size_t>(w);
    }
    return true;
  }
  static bool read_all(int fd, void* data, size_t n) {
    char* p = static_cast<char*>(data);
    while (n > 0) {
      ssize_t r = read(fd, p, n);
      if (r < 0 && errno == EINTR) continue;
      if (r <= 0) return false;
      p += r;
      n -= static_cast<size_t>(r);
    }
    return true;
  }
  // A message: its word count, then each word's size and bytes.
  static bool send(int fd, const std::vector<std::string>& words) {
    uint32_t count = static_cast<uint32_t>(words.size());
    if (!write_all(fd, &count, sizeof count)) return false;
    for (const auto& w : words) {
      uint32_t size = static_cast<uint32_t>(w.size());
      if (!write_all(fd, &size, sizeof size) || !write_all(fd, w.data(), w.size())) return false;
    }
    return true;
  }
  static bool receive(int fd, std::vector<std::string>& words) {
    uint32_t count = 0;
    if (!read_all(fd, &count, sizeof count) || count > 1024) return false;
    words.assign(count, {});
    for (auto& w : words) {
      uint32_t size = 0;
      if (!read_all(fd, &size, sizeof size) || size > (1u << 20)) return false;
      w.resize(size);
      if (!read_all(fd, w.data(), size)) return false;
    }
    return true;
  }
  // The launching process: runs each request and answers with whether it
  // started, whether it exited normally, its wall time and its peak memory
  // followed by its last output line.
  static void serve(int in, int out) {
    std::vector<std::string> words;
    while (receive(in, words) && !words.empty()) {
      std::string file = words.back();
      words.pop_back();
      auto r = run_process(words, file);
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.3f", r ? r->wall_ms : 0.0);
      std::string wall = buf;
      std::snprintf(buf, sizeof buf, "%.3f ", r ? r->peak_mib : 0.0);
      std::string peak = std::string(buf) + (r ? r->last_line : std::string());
      if (!send(out, {r ? "1" : "0", r && r->ok ? "1" : "0", wall, peak})) return;
    }
  }

  int to_ = -1, from_ = -1;
  pid_t pid_ = -1;
};

// The milliseconds a peer script printed on its last line; nothing when
// the line holds no number.
inline std::optional<double> printed_ms(const std::string& line) {
  char* end = nullptr;
  double ms = std::strtod(line.c_str(), &end);
  if (end == line.c_str()) return std::nullopt;
  return std::max(ms, 0.001);
}

// Runs `exe [flag] file` once and reads the milliseconds it prints; nothing
// when it fails. The peers time the timed part themselves (process start,
// parsing and the setup left out): it is wrapped in two clock reads and the
// difference printed.
inline std::optional<double> peer_once(const char* exe, const char* flag, const std::string& file) {
  std::vector<std::string> argv{exe};
  if (flag) argv.emplace_back(flag);
  auto run = run_process(argv, file);
  if (!run || !run->ok) return std::nullopt;
  return printed_ms(run->last_line);
}

// The script text around a peer's timed part: node and duktape read their
// own clocks, and the elapsed milliseconds are printed last.
struct PeerClock {
  const char* start;
  const char* print;
};
inline constexpr PeerClock kNodeClock{"var __vorn_t0 = performance.now();",
                                      "console.log(performance.now() - __vorn_t0);"};
inline constexpr PeerClock kDukClock{"var __vorn_t0 = Date.now();", "print(Date.now() - __vorn_t0);"};

// The node_modules directory holding temporal-polyfill (the pinned npm
// peer, installed into its cache on first use), or empty.
inline std::string polyfill_modules() {
  std::string cmd = std::string(VORN_SOURCE_DIR) + "/scripts/npm-peer temporal-polyfill@1.0.9 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return {};
  char buf[512];
  std::string out;
  while (fgets(buf, sizeof buf, p)) out += buf;
  if (pclose(p) != 0) return {};
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out.empty() ? out : out + "/node_modules";
}

inline std::optional<double> node_once(const std::string& file) { return peer_once("node", "--jitless", file); }

// The medians of `repeats` alternating runs (this engine, then node over
// `node_file`); the outcome of an engine run that ended early instead of
// its median; no node median when node is absent or fails.
struct Medians {
  std::optional<double> mine, theirs;
  std::string failure;
};

inline Medians alternate(const Script& s, const std::string& node_file, bool node_present) {
  std::vector<double> mine_runs, node_runs;
  Medians m;
  bool node_failed = !node_present;
  for (int r = 0; r < s.repeats; ++r) {
    if (m.failure.empty()) {
      Timing t = engine_once(s);
      if (t.ms) mine_runs.push_back(*t.ms);
      else m.failure = t.failure;
    }
    if (!node_failed) {
      if (auto t = node_once(node_file)) node_runs.push_back(*t);
      else node_failed = true;
    }
  }
  if (m.failure.empty() && !mine_runs.empty()) m.mine = median(mine_runs);
  if (!node_failed && !node_runs.empty()) m.theirs = median(node_runs);
  return m;
}

inline std::string cell(std::optional<double> v, const char* fmt) {
  if (!v) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, *v);
  return buf;
}

// The short form of an outcome text for a table cell: the part before the
// dash of a ceiling message.
inline std::string failure_cell(const std::string& text, size_t width = 40) {
  std::string t = text.substr(0, text.find(" \u2014"));
  return t.size() > width ? t.substr(0, width) : t;
}

inline std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

// Runs every script in both engines, alternating one run of each, and prints
// one row each with the medians; `tag` names the temporary directory. With
// `ends_in_job` each script's work ends in a job that calls vorn_done(),
// which reads node's clock there and does nothing in this engine; otherwise
// node's clock is read when the script ends.
inline int run_beside_node(const char* tag, const Script* scripts, size_t count, bool ends_in_job = false) {
  std::string dir_template = std::string("/tmp/vorn-") + tag + "-XXXXXX";
  const char* dir = mkdtemp(dir_template.data());
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  bool node_present = on_path("node");
  std::printf("%-18s %12s %16s %12s\n", "script", "vorn ms", "node-jitless ms", "vorn/node");
  for (size_t i = 0; i < count; ++i) {
    Script s = scripts[i];
    std::string file = std::string(dir) + "/" + s.name + ".js";
    constexpr const char* kClock = "console.log(Number(process.hrtime.bigint() - vorn_t0) / 1e6);";
    std::ofstream out(file);
    out << s.setup << "\nconst vorn_t0 = process.hrtime.bigint();\n";
    if (ends_in_job) out << "function vorn_done() { " << kClock << " }\n";
    out << s.source << "\n";
    if (!ends_in_job) out << kClock << "\n";
    out.close();
    std::string source = std::string("function vorn_done() {}\n") + s.source;
    if (ends_in_job) s.source = source.c_str();
    Medians m = alternate(s, file, node_present);
    std::optional<double> ratio;
    if (m.mine && m.theirs && *m.theirs > 0) ratio = *m.mine / *m.theirs;
    std::string mine_cell = m.failure.empty() ? cell(m.mine, "%.1f") : failure_cell(m.failure);
    std::printf("%-18s %12s %16s %12s\n", s.name, mine_cell.c_str(), cell(m.theirs, "%.1f").c_str(),
                cell(ratio, "%.2fx").c_str());
    std::fflush(stdout);
    std::remove(file.c_str());
  }
  rmdir(dir);
  return 0;
}

}  // namespace vorn::bench
