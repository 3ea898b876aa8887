// JSON speed: JSON.parse and JSON.stringify of a ~1.8 MB document (20,000
// records, some non-ASCII text), five times each, in MB/s, beside
// `node --jitless` and duktape in the same run. Every engine times only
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

// The best wall time, in milliseconds, of the operation on an interpreter
// that has built the document first (with the step ceiling out of the
// way); `length` receives the document text's length.
std::optional<double> engine_ms(const char* op, double* length) {
  double best = 1e300;
  auto build = js::parse_program(std::string(kDocument) + " text.length");
  auto program = js::parse_program(op);
  if (!build || !program) return std::nullopt;
  for (int r = 0; r < 3; ++r) {
    js::Interp interp = js::new_interpreter();
    interp.max_steps = 100'000'000'000ull;
    js::Completion built = js::run_program(interp, *build);
    if (!built) return std::nullopt;
    *length = built->as_number();
    auto start = Clock::now();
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

// Runs `exe [flag] file` and reads the milliseconds it prints; the best of
// three runs, or nothing when it fails.
std::optional<double> peer_ms(const char* exe, const char* flag, const std::string& file) {
  double best = 1e300;
  for (int r = 0; r < 3; ++r) {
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
    best = std::min(best, ms);
  }
  return best;
}

std::string rate(std::optional<double> ms, double mb) {
  if (!ms || *ms <= 0) return "n/a";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f", mb / (*ms / 1000.0));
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
  double length = 0;
  std::optional<double> parse_ms = engine_ms(kParse, &length);
  std::optional<double> stringify_ms = engine_ms(kStringify, &length);
  double mb = length * kTimes / 1048576.0;
  std::printf("document: %.2f MB; each operation runs %d times\n", mb / kTimes, kTimes);
  std::printf("%-10s %12s %18s %12s\n", "operation", "vorn MB/s", "node-jitless MB/s", "duk MB/s");
  bool node = on_path("node"), duk = on_path("duk");
  for (auto [name, op] : {std::pair{"parse", kParse}, std::pair{"stringify", kStringify}}) {
    std::optional<double> mine = std::string_view(name) == "parse" ? parse_ms : stringify_ms;
    std::string node_file = std::string(dir) + "/node_" + name + ".js";
    std::string duk_file = std::string(dir) + "/duk_" + name + ".js";
    std::ofstream(node_file) << kDocument << "\nvar t0 = process.hrtime.bigint();\n"
                             << op << "\nconsole.log(Number(process.hrtime.bigint() - t0) / 1e6);\n";
    std::ofstream(duk_file) << kDocument << "\nvar t0 = Date.now();\n" << op << "\nprint(Date.now() - t0);\n";
    std::optional<double> theirs = node ? peer_ms("node", "--jitless", node_file) : std::nullopt;
    std::optional<double> duks = duk ? peer_ms("duk", nullptr, duk_file) : std::nullopt;
    std::printf("%-10s %12s %18s %12s\n", name, rate(mine, mb).c_str(), rate(theirs, mb).c_str(),
                rate(duks, mb).c_str());
    std::fflush(stdout);
    std::remove(node_file.c_str());
    std::remove(duk_file.c_str());
  }
  rmdir(dir);
  return 0;
}
