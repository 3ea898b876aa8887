// JSON speed: JSON.parse and JSON.stringify of a ~1.8 MB document (20,000
// records, some non-ASCII text), five times each, in MB/s, beside
// `node --jitless` and duktape in the same run, medians of alternating runs. Every engine times only
// the five operations: the peers with their own clocks, this engine as a
// second program run on the interpreter that built the document.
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
#include <string_view>
#include <vector>

#include "js/engine.hpp"
#include "js/parser.hpp"

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kDocument =
    "var rows = []; for (var i = 0; i < 20000; i++) rows.push({id: i, name: 'user' + i, tags: ['a', 'b', 'c'],"
    " score: i * 1.5, ok: i % 2 === 0, note: 'caf\\u00e9 \\u00fcber'}); var text = JSON.stringify(rows); var n = 0;";
constexpr int kTimes = 5;
constexpr const char* kParse = "for (var k = 0; k < 5; k++) n += JSON.parse(text).length;";
constexpr const char* kStringify = "for (var k = 0; k < 5; k++) n += JSON.stringify(rows).length;";

// One wall time, in milliseconds, of the operation on an interpreter that
// has built the document first (with the step ceiling out of the way);
// `length` receives the document text's length and `failure` the outcome
// of a run that did not complete.
std::optional<double> engine_once(const char* op, double* length, std::string* failure) {
  auto build = js::parse_program(std::string(kDocument) + " text.length");
  auto program = js::parse_program(op);
  if (!build || !program) {
    *failure = "does not parse";
    return std::nullopt;
  }
  js::Interp interp = js::new_interpreter();
  interp.max_steps = 100'000'000'000ull;
  js::Completion built = js::run_program(interp, *build);
  if (!built) {
    *failure = js::display_outcome(interp, built.error());
    return std::nullopt;
  }
  *length = built->as_number();
  auto start = Clock::now();
  js::Completion done = js::run_program(interp, *program);
  double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  if (!done) {
    *failure = js::display_outcome(interp, done.error());
    return std::nullopt;
  }
  return ms;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

bool on_path(const std::string& exe) {
  return std::system(("command -v " + exe + " >/dev/null 2>&1").c_str()) == 0;
}

// Runs `exe [flag] file` once and reads the milliseconds it prints, or
// nothing when it fails.
std::optional<double> peer_once(const char* exe, const char* flag, const std::string& file) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    int null_fd = open("/dev/null", O_WRONLY);
    if (null_fd < 0 || dup2(fds[1], STDOUT_FILENO) < 0 || dup2(null_fd, STDERR_FILENO) < 0) _exit(127);
    if (flag) execlp(exe, exe, flag, file.c_str(), static_cast<char*>(nullptr));
    else execlp(exe, exe, file.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buf[256];
  for (ssize_t k; (k = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(k));
  close(fds[0]);
  int status = 0;
  if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  char* end = nullptr;
  double ms = std::strtod(out.c_str(), &end);
  if (end == out.c_str()) return std::nullopt;
  return ms;
}

// MB/s of the median of `times`; "absent" for a peer that is not installed,
// "failed" for one that did not run.
std::string rate(const std::vector<double>& times, bool present, double mb) {
  if (!present) return "absent";
  if (times.empty()) return "failed";
  double ms = median(times);
  if (ms <= 0) return "failed";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", mb / (ms / 1000.0));
  return buf;
}

}  // namespace

int main() {
  char dir_template[] = "/tmp/vorn-js-json-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  // Each round runs this engine, node and duktape in turn, so that a change
  // in the machine's load falls on all three; each column is the median.
  constexpr int kRounds = 5;
  bool node = on_path("node"), duk = on_path("duk");
  double length = 0;
  bool header = false;
  for (auto [name, op] : {std::pair{"parse", kParse}, std::pair{"stringify", kStringify}}) {
    std::string node_file = std::string(dir) + "/node_" + name + ".js";
    std::string duk_file = std::string(dir) + "/duk_" + name + ".js";
    std::ofstream(node_file) << kDocument << "\nvar t0 = process.hrtime.bigint();\n"
                             << op << "\nconsole.log(Number(process.hrtime.bigint() - t0) / 1e6);\n";
    std::ofstream(duk_file) << kDocument << "\nvar t0 = Date.now();\n" << op << "\nprint(Date.now() - t0);\n";
    std::vector<double> mine, theirs, duks;
    std::string failure;
    for (int r = 0; r < kRounds; ++r) {
      if (failure.empty()) {
        if (auto ms = engine_once(op, &length, &failure)) mine.push_back(*ms);
      }
      if (node) {
        if (auto ms = peer_once("node", "--jitless", node_file)) theirs.push_back(*ms);
      }
      if (duk) {
        if (auto ms = peer_once("duk", nullptr, duk_file)) duks.push_back(*ms);
      }
    }
    double mb = length * kTimes / 1048576.0;
    if (!header) {
      std::printf("document: %.2f MB; each operation runs %d times; medians of %d alternating rounds\n", mb / kTimes,
                  kTimes, kRounds);
      std::printf("%-10s %12s %18s %12s\n", "operation", "vorn MB/s", "node-jitless MB/s", "duk MB/s");
      header = true;
    }
    std::string own = failure.empty() ? rate(mine, true, mb) : failure;
    std::printf("%-10s %12s %18s %12s\n", name, own.c_str(), rate(theirs, node, mb).c_str(),
                rate(duks, duk, mb).c_str());
    std::fflush(stdout);
    std::remove(node_file.c_str());
    std::remove(duk_file.c_str());
  }
  rmdir(dir);
  return 0;
}
