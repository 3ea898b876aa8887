// JSON speed: JSON.parse and JSON.stringify of a ~1.8 MB document (20,000
// records, some non-ASCII text), five times each, in MB/s, beside
// `node --jitless` and duktape in the same run, medians of alternating runs. Every engine times only
// the five operations: the peers with their own clocks, this engine as a
// second program run on the interpreter that built the document.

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
#include "node_peer.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using vorn::bench::median;
using vorn::bench::on_path;
using vorn::bench::peer_once;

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
