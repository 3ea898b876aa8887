// What a run holds: for an empty object, closures and the call records they
// keep, the bytes the storage ceiling counts per item and the bytes the
// process really grows by per item (peak resident memory of a child running
// 200,000 items less one running a thousand), beside `node --jitless`
// measured the same way; then whether a million items fit under run_code's
// own ceilings.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>

#include "gateway/js_runner.hpp"
#include "js/engine.hpp"
#include "js/parser.hpp"

namespace {

struct Item {
  const char* name;
  const char* source;  // N is defined before it
};

const Item kItems[] = {
    {"empty object", "var keep = []; for (var i = 0; i < N; i++) keep.push({});"},
    {"arrow closure", "var keep = []; for (var i = 0; i < N; i++) keep.push(() => i);"},
    {"closure + call record",
     "function mk(i) { return function () { return i; }; } var keep = []; for (var i = 0; i < N; i++) keep.push(mk(i));"},
    {"arrow + call record",
     "function mk(i) { return () => i; } var keep = []; for (var i = 0; i < N; i++) keep.push(mk(i));"},
};

// The bytes the storage ceiling adds up for a state.
double counted_bytes(js::Interp& in) {
  return static_cast<double>(in.heap.storage_bytes + in.heap.size() * sizeof(js::ObjectRecord) +
                             in.functions.size() * sizeof(js::FunctionRecord) + in.strings.bytes() +
                             in.heap.interner.text_bytes() + in.symbol_bytes);
}

struct ChildRun {
  double counted = 0;     // this engine only
  double peak_kib = 0;
  std::string outcome;    // empty when it completed
};

// Runs `n` items in a child: this engine in process, or node from a file.
std::optional<ChildRun> child_run(const Item& item, int n, bool node) {
  std::string src = "var N = " + std::to_string(n) + "; " + item.source;
  std::string file;
  if (node) {
    char name[] = "/tmp/vorn-js-storage-XXXXXX";
    int fd = mkstemp(name);
    if (fd < 0) return std::nullopt;
    close(fd);
    file = name;
    std::ofstream(file) << src << "\n";
  }
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  std::fflush(stdout);
  pid_t pid = fork();
  if (pid < 0) return std::nullopt;
  if (pid == 0) {
    close(fds[0]);
    if (node) {
      int null_fd = open("/dev/null", O_WRONLY);
      dup2(null_fd, STDOUT_FILENO);
      dup2(null_fd, STDERR_FILENO);
      execlp("node", "node", "--jitless", file.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    js::Interp in = js::new_interpreter();
    const auto& host = vorn::gateway::kRunCodeLimits;
    in.max_steps = host.max_steps;
    in.max_objects = host.max_objects;
    in.max_buffer_bytes = host.max_buffer_bytes;
    std::string text;
    auto program = js::parse_program(src);
    if (!program) text = "syntax";
    else if (auto done = js::run_program(in, *program); !done) text = js::display_outcome(in, done.error());
    text = std::to_string(counted_bytes(in)) + "\n" + text;
    if (write(fds[1], text.data(), text.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string out;
  char buf[512];
  for (ssize_t k; (k = read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<size_t>(k));
  close(fds[0]);
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  if (node) std::remove(file.c_str());
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  ChildRun r;
  r.peak_kib = static_cast<double>(usage.ru_maxrss);
  if (!node) {
    r.counted = std::strtod(out.c_str(), nullptr);
    r.outcome = out.substr(out.find('\n') + 1);
  }
  return r;
}

}  // namespace

int main() {
  // Per-item figures from 1,000 and 200,000 items (both fit); the last
  // column runs a million.
  constexpr int kSmall = 1000, kLarge = 200000, kMillion = 1000000;
  bool node = std::system("command -v node >/dev/null 2>&1") == 0;
  std::printf("%-22s %14s %14s %12s %14s %s\n", "item", "counted B/item", "real B/item", "real/counted",
              "node B/item", "1M under run_code ceilings");
  for (const Item& item : kItems) {
    auto small = child_run(item, kSmall, false), large = child_run(item, kLarge, false);
    auto million = child_run(item, kMillion, false);
    if (!small || !large || !million) {
      std::printf("%-22s (child failed)\n", item.name);
      continue;
    }
    double per = kLarge - kSmall;
    double counted = (large->counted - small->counted) / per;
    double real = (large->peak_kib - small->peak_kib) * 1024.0 / per;
    std::string node_cell = "n/a";
    if (node) {
      auto ns = child_run(item, kSmall, true), nl = child_run(item, kLarge, true);
      if (ns && nl) node_cell = std::to_string(static_cast<int>((nl->peak_kib - ns->peak_kib) * 1024.0 / per));
    }
    std::string fits =
        million->outcome.empty() ? "completed" : million->outcome.substr(0, million->outcome.find(" \u2014"));
    std::printf("%-22s %14.0f %14.0f %11.2fx %14s %s\n", item.name, counted, real, counted > 0 ? real / counted : 0.0,
                node_cell.c_str(), fits.c_str());
    std::fflush(stdout);
  }
  return 0;
}
