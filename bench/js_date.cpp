// Date and Temporal calendar speed, each beside `node --jitless` in the
// same run as a ratio of medians: 100,000 Date.parse calls over ISO texts,
// and the ISO date difference with largest unit month across the whole
// representable range (-271821-04-19 to +275760-09-13), 1,000 times, here
// in the engine's calendar code and there in temporal-polyfill.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "builtins/temporal/iso_calendar.hpp"
#include "node_peer.hpp"

namespace {

using namespace vorn::bench;

// The texts run from -4e14 ms to about 5.9e14 ms around the epoch, so many carry signed six-digit
// years. A text that fails to parse gives NaN, which survives the remainder and the sum, so the
// one isNaN check at the end covers all 100,000 calls.
const Script kParse = {
    "date_parse_100k",
    "var texts = []; for (var i = 0; i < 1000; i++) texts.push(new Date(i * 987654321987 - 4e14).toISOString());"
    " var s = 0; for (var k = 0; k < 100000; k++) s += Date.parse(texts[k % 1000]) % 7;"
    " if (isNaN(s)) throw new Error('parse failed');",
    5};

// Also written into the node script below, so both sides do the same work. It must stay even: the
// differences cancel in pairs, and both sides check for a sum of zero.
constexpr int kDifferences = 1000;

double engine_difference_ms() {
  std::vector<double> times;
  js::temporal::IsoDate lo{-271821, 4, 19}, hi{275760, 9, 13};
  for (int r = 0; r < 5; ++r) {
    double months = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kDifferences; ++i) {
      // Even passes go from hi back to lo and odd ones from lo to hi, so each pair adds a negative
      // and a positive month count of equal size.
      js::temporal::IsoDate a = i % 2 ? lo : hi, b = i % 2 ? hi : lo;
      months += js::temporal::iso_date_until(a, b, js::temporal::TemporalUnit::Month).months;
    }
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    if (months != 0) std::fprintf(stderr, "unexpected sum %g\n", months);
  }
  return median(times);
}

// `times` runs of node over `file`, one after another; their median.
std::optional<double> node_median(const std::string& file, int times) {
  std::vector<double> runs;
  for (int r = 0; r < times; ++r) {
    // One failed run discards the whole figure, so a median never rests on fewer runs than asked
    // for.
    auto t = node_once(file);
    if (!t) return std::nullopt;
    runs.push_back(*t);
  }
  return median(runs);
}

void row(const char* name, std::optional<double> mine, const std::string& failure, std::optional<double> theirs) {
  std::optional<double> ratio;
  // Without both times, or with a zero peer time, the ratio stays empty; 30 ms against 20 ms gives
  // 1.50x.
  if (mine && theirs && *theirs > 0) ratio = *mine / *theirs;
  std::string mine_cell = failure.empty() ? cell(mine, "%.2f") : failure_cell(failure);
  std::printf("%-22s %12s %16s %12s\n", name, mine_cell.c_str(), cell(theirs, "%.2f").c_str(),
              cell(ratio, "%.2fx").c_str());
  std::fflush(stdout);
}

}  // namespace

int main() {
  // mkdtemp fills in the X's in place, so this must be a writable array, and dir points into it.
  char dir_template[] = "/tmp/vorn-js-date-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  bool node = on_path("node");
  std::printf("%-22s %12s %16s %12s\n", "operation", "vorn ms", "node-jitless ms", "vorn/node");

  std::string parse_file = std::string(dir) + "/parse.js";
  // The temporary stream closes at the end of this statement, so the file is complete before node
  // reads it.
  std::ofstream(parse_file) << "const vorn_t0 = process.hrtime.bigint();\n"
                            << kParse.source << "\n"
                            << "console.log(Number(process.hrtime.bigint() - vorn_t0) / 1e6);\n";
  Medians m = alternate(kParse, parse_file, node);
  row(kParse.name, m.mine, m.failure, m.theirs);

  std::optional<double> peer;
  std::string modules = node ? polyfill_modules() : std::string();
  std::string diff_file = std::string(dir) + "/difference.js";
  if (!modules.empty()) {
    // Set before node starts, so that require finds the polyfill from a script in the temporary
    // directory.
    setenv("NODE_PATH", modules.c_str(), 1);
    // The clock starts after the polyfill is loaded and the dates are built, leaving only the loop
    // timed.
    std::ofstream(diff_file)
        << "const { Temporal } = require('temporal-polyfill');\n"
        << "const lo = Temporal.PlainDate.from('-271821-04-19'), hi = Temporal.PlainDate.from('+275760-09-13');\n"
        << "const vorn_t0 = process.hrtime.bigint(); let m = 0;\n"
        << "for (let i = 0; i < " << kDifferences << "; i++) {\n"
        << "  const a = i % 2 ? lo : hi, b = i % 2 ? hi : lo;\n"
        << "  m += a.until(b, { largestUnit: 'month' }).months;\n"
        << "}\n"
        << "if (m !== 0) throw new Error('sum ' + m);\n"
        << "console.log(Number(process.hrtime.bigint() - vorn_t0) / 1e6);\n";
    peer = node_median(diff_file, 5);
  }
  row("iso_until_range_1000", engine_difference_ms(), "", peer);
  std::remove(parse_file.c_str());
  // The file is absent if the polyfill was not found; the failed remove is ignored. Both removes
  // precede rmdir, which needs an empty directory.
  std::remove(diff_file.c_str());
  rmdir(dir);
  return 0;
}
