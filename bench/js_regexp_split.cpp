// split(/,/) and replace(/,/g, ";") over "ab,".repeat(n) at n = 100,000 and
// 200,000, beside `node --jitless` in the same run (medians of alternating
// runs), and the growth when the subject doubles: near 2.0 is linear.
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "node_peer.hpp"

namespace {

using vorn::bench::Script;

// Each script is timed in this engine and in node for one table, and a second table shows how each
// operation's time grows with its input. The order of entries matters: the growth loop divides the
// second row of each adjacent pair by the first, so the smaller size must come first. The split
// counts are n + 1 because the subject ends in a comma: 'ab,ab,' gives 'ab', 'ab' and an empty
// string.
const Script kScripts[] = {
    {"split_100k", "var a = s.split(/,/); if (a.length !== 100001) throw new Error('wrong count ' + a.length);", 5,
     "var s = 'ab,'.repeat(100000);"},
    {"split_200k", "var a = s.split(/,/); if (a.length !== 200001) throw new Error('wrong count ' + a.length);", 5,
     "var s = 'ab,'.repeat(200000);"},
    {"replace_g_100k", "var t = s.replace(/,/g, ';'); if (t.indexOf(',') !== -1) throw new Error('left a comma');", 5,
     "var s = 'ab,'.repeat(100000);"},
    {"replace_g_200k", "var t = s.replace(/,/g, ';'); if (t.indexOf(',') !== -1) throw new Error('left a comma');", 5,
     "var s = 'ab,'.repeat(200000);"},
};

}  // namespace

int main() {
  using namespace vorn::bench;
  // mkdtemp writes the final name over the X's, so this must be a writable array, and dir points
  // into it.
  char dir_template[] = "/tmp/vorn-js-regexp-split-XXXXXX";
  const char* dir = mkdtemp(dir_template);
  if (!dir) {
    std::perror("mkdtemp");
    return 1;
  }
  bool node_present = on_path("node");
  std::printf("%-18s %12s %16s %12s\n", "script", "vorn ms", "node-jitless ms", "vorn/node");
  Medians rows[std::size(kScripts)];
  for (size_t i = 0; i < std::size(kScripts); ++i) {
    const Script& s = kScripts[i];
    std::string file = std::string(dir) + "/" + s.name + ".js";
    // The clock starts after the setup, so building the subject is not in node's time; nanoseconds
    // over 1e6 give milliseconds. The temporary stream closes at the end of this statement, so the
    // file is complete before alternate gets its path.
    std::ofstream(file) << s.setup << "\nconst vorn_t0 = process.hrtime.bigint();\n"
                        << s.source << "\n"
                        << "console.log(Number(process.hrtime.bigint() - vorn_t0) / 1e6);\n";
    rows[i] = alternate(s, file, node_present);
    std::optional<double> ratio;
    if (rows[i].mine && rows[i].theirs && *rows[i].theirs > 0) ratio = *rows[i].mine / *rows[i].theirs;
    std::string mine_cell = rows[i].failure.empty() ? cell(rows[i].mine, "%.1f") : failure_cell(rows[i].failure);
    std::printf("%-18s %12s %16s %12s\n", s.name, mine_cell.c_str(), cell(rows[i].theirs, "%.1f").c_str(),
                cell(ratio, "%.2fx").c_str());
    std::fflush(stdout);
    // rmdir removes only an empty directory, so each script has to go first.
    std::remove(file.c_str());
  }
  rmdir(dir);
  // Each pair of rows is n and 2n: the time of 2n over the time of n.
  std::printf("\n%-18s %12s %16s\n", "per doubling", "vorn", "node-jitless");
  for (size_t i = 0; i + 1 < std::size(kScripts); i += 2) {
    // A time of 40 ms at n and 80 ms at 2n gives 2.00x; a missing time or a zero base gives no
    // figure.
    auto growth = [](const std::optional<double>& a, const std::optional<double>& b) -> std::optional<double> {
      if (!a || !b || *a <= 0) return std::nullopt;
      return *b / *a;
    };
    std::string name(kScripts[i].name);
    // Cutting at the last underscore drops just the size: replace_g_100k becomes replace_g.
    name = name.substr(0, name.rfind('_'));
    std::printf("%-18s %12s %16s\n", name.c_str(), cell(growth(rows[i].mine, rows[i + 1].mine), "%.2fx").c_str(),
                cell(growth(rows[i].theirs, rows[i + 1].theirs), "%.2fx").c_str());
  }
  return 0;
}
