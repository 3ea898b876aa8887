// Temporal speed through scripts, each beside temporal-polyfill under
// `node --jitless` in the same run as a ratio of medians of alternating
// runs: PlainDate.prototype.until from the earliest to the latest date with
// largest unit month (1,000 calls), and Duration.prototype.round with a
// PlainDate relativeTo (10,000 calls over calendar and time units).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "node_peer.hpp"

namespace {

using namespace vorn::bench;

// Each entry keeps its setup apart from the timed source, so building dates and durations is not
// measured. The first script swaps the two dates on alternate turns: one direction gives 6,570,976
// months and the other the same number negated, so 1,000 calls must sum to 0. An even loop count
// is needed for that. The second pairs 50 durations with 4 units, which makes 100 different pairs,
// each met 100 times in 10,000 calls.
const Script kScripts[] = {
    {"until_range_1000",
     "var m = 0; for (var i = 0; i < 1000; i++) { var a = i % 2 ? lo : hi, b = i % 2 ? hi : lo;"
     " m += a.until(b, {largestUnit: 'month'}).months; }"
     " if (m !== 0) throw new Error('sum ' + m);",
     5, "var lo = Temporal.PlainDate.from('-271821-04-19'), hi = Temporal.PlainDate.from('+275760-09-13');"},
    {"round_relative_10k",
     "var n = 0; for (var i = 0; i < 10000; i++) { var d = durations[i % durations.length];"
     " n += d.round({smallestUnit: units[i % units.length], largestUnit: 'year', relativeTo: start,"
     " roundingMode: 'halfExpand'}).years; } if (!(n >= 0)) throw new Error('sum ' + n);",
     5,
     "var start = new Temporal.PlainDate(2020, 1, 31); var units = ['month', 'week', 'day', 'hour'];"
     " var durations = []; for (var k = 0; k < 50; k++) durations.push(Temporal.Duration.from({years: k % 7,"
     " months: k % 13, days: k * 11, hours: k * 5, minutes: k * 37}));"},
};

}  // namespace

int main() {
  char dir_template[] = "/tmp/vorn-js-temporal-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  // The polyfill is looked up only when node is on the path. An empty result turns the peer off,
  // and this engine is still measured alone.
  std::string modules = on_path("node") ? polyfill_modules() : std::string();
  bool peer = !modules.empty();
  // The scripts live in a scratch directory with no modules beside them, so require needs
  // NODE_PATH to find the polyfill. It must be set before alternate runs, since child processes
  // inherit the environment.
  if (peer) setenv("NODE_PATH", modules.c_str(), 1);
  std::printf("%-20s %12s %16s %12s\n", "script", "vorn ms", "node-jitless ms", "vorn/node");
  for (const Script& s : kScripts) {
    std::string file = std::string(dir) + "/" + s.name + ".js";
    // The require line goes only into node's file and, like the setup, comes before the first
    // clock read, so loading the polyfill is not timed.
    std::ofstream(file) << "const { Temporal } = require('temporal-polyfill');\n"
                        << s.setup << "\nconst vorn_t0 = process.hrtime.bigint();\n"
                        << s.source << "\n"
                        << "console.log(Number(process.hrtime.bigint() - vorn_t0) / 1e6);\n";
    Medians m = alternate(s, file, peer);
    std::optional<double> ratio;
    // Above 1 means this engine took longer: 30 ms beside 20 ms prints 1.50x. Without both medians
    // the ratio stays empty.
    if (m.mine && m.theirs && *m.theirs > 0) ratio = *m.mine / *m.theirs;
    std::string mine_cell = m.failure.empty() ? cell(m.mine, "%.1f") : failure_cell(m.failure);
    std::printf("%-20s %12s %16s %12s\n", s.name, mine_cell.c_str(), cell(m.theirs, "%.1f").c_str(),
                cell(ratio, "%.2fx").c_str());
    std::fflush(stdout);
    std::remove(file.c_str());
  }
  rmdir(dir);
  return 0;
}
