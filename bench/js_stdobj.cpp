// Object statics speed: Object.defineProperty, Object.keys,
// Object.getOwnPropertyNames and hasOwnProperty over 100,000 objects, and
// Object.keys of one object with 100,000 properties, beside
// `node --jitless` and Debian's `duk` in the same run. The engines take
// turns, one run each per round; each figure is the median of its runs and
// the ratios compare the medians. node and duktape time the script
// themselves (a clock read before and after it, printed last), so their
// process start is left out; this engine is timed in process, parsing
// included. Every script builds its objects first; the "build" row times
// that part alone. The scripts stay within ES5 so that duktape runs them.
// A peer that is not installed, or fails a script, shows "n/a".
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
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

#define BUILD_100K \
  "var objs = []; for (var i = 0; i < 100000; i++) objs.push({a: i, b: 'x' + i, c: i % 7});"

struct Script {
  const char* name;
  const char* source;
};

const Script kScripts[] = {
    {"build_100k", BUILD_100K},
    {"defineProperty_100k",
     BUILD_100K " for (var i = 0; i < objs.length; i++) Object.defineProperty(objs[i], 'h', {value: i, enumerable: false});"
                " if (objs[99999].h !== 99999) throw new Error('wrong value');"},
    {"keys_100k",
     BUILD_100K " var n = 0; for (var i = 0; i < objs.length; i++) n += Object.keys(objs[i]).length;"
                " if (n !== 300000) throw new Error('wrong count ' + n);"},
    {"getOwnPropertyNames_100k",
     BUILD_100K " var n = 0; for (var i = 0; i < objs.length; i++) n += Object.getOwnPropertyNames(objs[i]).length;"
                " if (n !== 300000) throw new Error('wrong count ' + n);"},
    {"hasOwnProperty_100k",
     BUILD_100K " var n = 0, has = Object.prototype.hasOwnProperty;"
                " for (var i = 0; i < objs.length; i++) { if (objs[i].hasOwnProperty('b')) n++;"
                " if (has.call(objs[i], 'z')) n--; }"
                " if (n !== 100000) throw new Error('wrong count ' + n);"},
    {"keys_one_100k_props",
     "var big = {}; for (var i = 0; i < 100000; i++) big['p' + i] = i;"
     " if (Object.keys(big).length !== 100000) throw new Error('wrong count');"},
};

constexpr int kRounds = 5;

// One run of the engine parsing and running the script on a fresh
// interpreter whose ceilings are out of the way, in milliseconds.
std::optional<double> engine_ms(const Script& s) {
  js::Interp interp = js::new_interpreter();
  interp.max_steps = 100'000'000'000ull;
  interp.max_objects = UINT64_MAX;
  auto start = Clock::now();
  auto program = js::parse_program(s.source);
  if (!program) return std::nullopt;
  js::Completion done = js::run_program(interp, *program);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!done) {
    std::fprintf(stderr, "engine (%s): %s\n", s.name, js::display_outcome(done.error()).c_str());
    return std::nullopt;
  }
  return ms;
}

// A peer timing the script itself: the script between `clock_start` and
// `clock_print`, which prints the elapsed milliseconds.
struct Peer {
  const char* name;
  std::vector<std::string> argv;
  const char* clock_start;
  const char* clock_print;
  bool present = false;
};

bool runnable(const std::string& exe) {
  return std::system(("command -v " + exe + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `argv... file` once and reads the milliseconds the script printed
// last; nothing when the run fails.
std::optional<double> peer_run_ms(const Peer& p, const std::string& file) {
  std::fflush(stdout);
  int out[2];
  if (pipe(out) != 0) return std::nullopt;
  pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    std::vector<char*> args;
    for (const auto& a : p.argv) args.push_back(const_cast<char*>(a.c_str()));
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
  while (!text.empty() && text.back() == '\n') text.pop_back();
  std::string last = text.substr(text.rfind('\n') == std::string::npos ? 0 : text.rfind('\n') + 1);
  char* end = nullptr;
  double ms = std::strtod(last.c_str(), &end);
  if (end == last.c_str()) return std::nullopt;
  return std::max(ms, 0.001);
}

std::optional<double> median(std::vector<double> v) {
  if (v.empty()) return std::nullopt;
  std::ranges::sort(v);
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string cell(std::optional<double> v, const char* fmt) {
  if (!v) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, fmt, *v);
  return buf;
}

std::optional<double> ratio(std::optional<double> a, std::optional<double> b) {
  if (!a || !b || *b <= 0) return std::nullopt;
  return *a / *b;
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/vorn-js-stdobj-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  Peer peers[] = {
      {"node --jitless", {"node", "--jitless"}, "var __vorn_t0 = performance.now();",
       "console.log(performance.now() - __vorn_t0);"},
      {"duktape", {"duk"}, "var __vorn_t0 = Date.now();", "print(Date.now() - __vorn_t0);"},
  };
  for (Peer& p : peers) p.present = runnable(p.argv[0]);
  std::printf("%-26s %10s %16s %12s %12s %12s   (medians of %d alternating runs)\n", "script", "vorn ms",
              "node-jitless ms", "duktape ms", "vorn/node", "vorn/duk", kRounds);
  for (const Script& s : kScripts) {
    std::vector<std::string> files;
    for (const Peer& p : peers) {
      std::string file = std::string(dir) + "/" + s.name + "." + p.argv[0] + ".js";
      std::ofstream(file) << p.clock_start << "\n" << s.source << "\n;" << p.clock_print << "\n";
      files.push_back(file);
    }
    std::vector<double> mine, theirs[2];
    bool ok[3] = {true, peers[0].present, peers[1].present};
    for (int r = 0; r < kRounds; ++r) {
      if (ok[0]) {
        auto ms = engine_ms(s);
        if (ms) mine.push_back(*ms);
        else ok[0] = false;
      }
      for (size_t i = 0; i < 2; ++i) {
        if (!ok[i + 1]) continue;
        auto ms = peer_run_ms(peers[i], files[i]);
        if (ms) theirs[i].push_back(*ms);
        else ok[i + 1] = false;
      }
    }
    std::optional<double> m = ok[0] ? median(mine) : std::nullopt;
    std::optional<double> node = ok[1] ? median(theirs[0]) : std::nullopt;
    std::optional<double> duk = ok[2] ? median(theirs[1]) : std::nullopt;
    std::printf("%-26s %10s %16s %12s %12s %12s\n", s.name, cell(m, "%.1f").c_str(), cell(node, "%.1f").c_str(),
                cell(duk, "%.1f").c_str(), cell(ratio(m, node), "%.2fx").c_str(),
                cell(ratio(m, duk), "%.2fx").c_str());
    std::fflush(stdout);
    for (const auto& f : files) std::remove(f.c_str());
  }
  rmdir(dir);
  return 0;
}
